// What a program wrote for a question (--help, --version) or a wrong command line, checked the same
// way by each edition's option tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Standard output starts with `outputStart` (empty: nothing is written there at all), and standard
// error holds `errorHolds` (empty: nothing is written there at all).
inline void expectAnswer(const std::string& standardOutput, const std::string& standardError,
                         const std::string& outputStart, const std::string& errorHolds) {
    if (outputStart.empty()) {
        EXPECT_EQ(standardOutput, "") << "an error goes to standard error alone";
    } else {
        EXPECT_TRUE(standardOutput.starts_with(outputStart))
            << "standard output should start with \"" << outputStart << "\", but it is:\n"
            << standardOutput;
    }
    if (errorHolds.empty()) {
        EXPECT_EQ(standardError, "");
    } else {
        EXPECT_NE(standardError.find(errorHolds), std::string::npos)
            << "standard error should name " << errorHolds << ":\n"
            << standardError;
    }
}
