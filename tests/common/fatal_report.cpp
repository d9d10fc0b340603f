/*
 * Removes all carriage returns, then reads line by line up to the first one starting with "panic:
 * ", and falls back to the first 500 characters.
 */
#include "fatal_report.hpp"

#include <algorithm>
#include <sstream>

std::string fatalReportIn(const std::string& standardError) {
    std::string text = standardError;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with("panic: ")) {
            std::string doing;
            // A report that stops after its first line is returned as that line alone.
            if (std::getline(stream, doing)) {
                line += "\n" + doing;
            }
            return line;
        }
    }
    return text.substr(0, 500);
}
