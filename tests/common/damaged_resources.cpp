/*
 * Reads the table of damage cases that DAMAGED_RESOURCES_TABLE names at build time, and applies a
 * case's damage to its file, with the damage word itself checked only when the case is applied.
 */
#include "damaged_resources.hpp"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifndef DAMAGED_RESOURCES_TABLE
#error "DAMAGED_RESOURCES_TABLE must name tests/common/damaged-resources.tsv"
#endif

namespace fs = std::filesystem;

void DamagedResource::apply(const fs::path& resources) const {
    const fs::path path = resources / file;
    if (damage == "missing") {
        fs::remove(path);
    } else if (damage == "empty") {
        fs::resize_file(path, 0);
    } else if (damage == "half") {
        // Integer division: a file of 7 bytes keeps its first 3.
        fs::resize_file(path, fs::file_size(path) / 2);
    } else {
        throw std::invalid_argument("unknown damage '" + damage + "' in case " + name);
    }
}

std::vector<DamagedResource> damagedResources() {
    std::ifstream table(DAMAGED_RESOURCES_TABLE);
    if (!table) {
        throw std::runtime_error(std::string("cannot read ") + DAMAGED_RESOURCES_TABLE);
    }
    std::vector<DamagedResource> cases;
    std::string line;
    while (std::getline(table, line)) {
        // Blank lines and # comments are skipped before the field count, which they would fail.
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');) {
            fields.push_back(field);
        }
        // getline yields nothing after a final tab, so a row whose last column is empty has 4
        // fields and throws.
        if (fields.size() != 5) {
            throw std::runtime_error("a line of " + std::string(DAMAGED_RESOURCES_TABLE) + " has " +
                                     std::to_string(fields.size()) +
                                     " fields, not 5 separated by tabs: " + line);
        }
        cases.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return cases;
}
