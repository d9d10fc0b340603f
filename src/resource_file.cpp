/*
 * Asks the file system for a path's type, lets a regular file or a failed query pass, and
 * otherwise has kindOf word the type for the Panic message.
 */
#include "resource_file.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "panic.hpp"

namespace {

const char* kindOf(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "a directory";
        case std::filesystem::file_type::fifo:
            return "a named pipe";
        case std::filesystem::file_type::socket:
            return "a socket";
        case std::filesystem::file_type::character:
            return "a character device";
        case std::filesystem::file_type::block:
            return "a block device";
        default:
            return "not a file";
    }
}

}  // namespace

void requireRegularFile(const char* path) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    // A missing path sets the error code too, so it also returns here instead of reaching kindOf
    // as "not a file".
    if (error || type == std::filesystem::file_type::regular) {
        return;
    }
    throw Panic(std::string(path) + " is " + kindOf(type) + ", not a regular file");
}
