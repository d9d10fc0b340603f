// The null-terminated list of C strings that exec and posix_spawn take for a program's arguments
// or environment, over its own copies of the strings, so that nothing is cast from const.
#pragma once

#include <string>
#include <utility>
#include <vector>

class ArgumentList {
  public:
    explicit ArgumentList(std::vector<std::string> strings) : copies(std::move(strings)) {
        pointers.reserve(copies.size() + 1);
        for (std::string& copy : copies) {
            pointers.push_back(copy.data());
        }
        pointers.push_back(nullptr);
    }
    // The pointers lead into the copies.
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    ArgumentList(ArgumentList&&) = delete;
    ArgumentList& operator=(ArgumentList&&) = delete;
    ~ArgumentList() = default;

    [[nodiscard]] char* const* data() const { return pointers.data(); }
    [[nodiscard]] const char* first() const { return pointers.front(); }

  private:
    std::vector<std::string> copies;
    std::vector<char*> pointers;
};
