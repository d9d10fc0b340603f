// mkdtemp makes the folder with a name no other test program (or run of this one) holds.
#include "temporary_folder.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marsh-waltz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder under " +
                                 std::filesystem::temp_directory_path().string());
    }
    folder = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
