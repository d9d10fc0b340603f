// A scratch folder for a test: made fresh under the system's temporary directory, removed with
// everything in it when the test is done. The one such helper of every test program.
#pragma once

#include <filesystem>
#include <string>

class TemporaryFolder {
  public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    TemporaryFolder(TemporaryFolder&&) = delete;
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;
    ~TemporaryFolder();

    [[nodiscard]] const std::filesystem::path& path() const { return folder; }
    // The path of the file `name` in the folder, as a string for C interfaces.
    [[nodiscard]] std::string file(const std::string& name) const {
        return (folder / name).string();
    }

  private:
    std::filesystem::path folder;
};
