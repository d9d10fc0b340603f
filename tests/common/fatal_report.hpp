// Finds the intro's fatal report in what it wrote to standard error.
#pragma once

#include <string>

// The report: the "panic: " line and the line after it, which says what the intro was doing,
// joined by a line break and without the final one. Whatever libraries wrote before it is
// skipped (libpng's warnings about a damaged file, ALSA or libwayland while SDL tries one driver
// after another), and so are carriage returns (Wine's C library may end lines with one). Without
// a "panic: " line, the start of standard error, so that a comparison shows what came instead.
std::string fatalReportIn(const std::string& standardError);
