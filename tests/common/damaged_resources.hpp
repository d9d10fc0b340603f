// The damaged-resource cases that every edition is tested with (damaged-resources.tsv beside this
// file): which file, how it is damaged, and the report's two lines.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct DamagedResource {
    std::string name;
    std::string file;    // in resources/
    std::string damage;  // missing, empty or half
    std::string firstLine;
    std::string secondLine;

    // Damages the file in the given resources folder.
    void apply(const std::filesystem::path& resources) const;
};

// gtest names the case instead of dumping its fields.
inline void PrintTo(const DamagedResource& damaged, std::ostream* stream) {
    *stream << damaged.name;
}

// Every case of the table; throws when the table cannot be read or a line is malformed.
std::vector<DamagedResource> damagedResources();
