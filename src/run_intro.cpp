#include "run_intro.hpp"

#include <cstdio>

#include "frame_loop.hpp"
#include "greeting.hpp"
#include "panic.hpp"
#include "release_list.hpp"

void reportToStandardError(const std::string& report) {
    std::fputs(report.c_str(), stderr);
}

std::string fatalReport(const std::exception& failure) {
    std::string report = std::string("panic: ") + failure.what() + "\n";
    if (const auto* panic = dynamic_cast<const Panic*>(&failure); panic && !panic->doing.empty()) {
        report += "while " + panic->doing + "\n";
    }
    return report;
}

int runIntro(const Edition& edition) {
    try {
        edition.beforeSetUp();
        const std::string msg = lowerText(GreetingText);
        // Declared inside the try block so that it runs its releases before the report.
        ReleaseList releases;
        const Scene scene = setUp(releases, edition.setUp);
        edition.afterSetUp(scene);
        during("playing",
               [&] { runFrameLoop(scene, msg, [&] { return edition.afterPass(scene); }); });
    } catch (const std::exception& failure) {
        edition.report(fatalReport(failure));
        return ExitFatal;
    }
    return 0;
}
