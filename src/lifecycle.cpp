/*
 * Queues set-up as steps in the constructor, runs one per call, then plays passes and releases
 * what was acquired. Everything works on one Intro, and set-up must be done before the first pass,
 * because the steps fill the scene it draws. Failures leave as exceptions for the caller to hand
 * to failIntro.
 */
#include "lifecycle.hpp"

#include <cstdio>

#include "greeting.hpp"
#include "panic.hpp"

void reportToStandardError(const std::string& report) {
    std::fputs(report.c_str(), stderr);
}

Intro::Intro(const Edition& edition) : edition(edition), msg(lowerText(GreetingText)) {
    if (edition.beforeSetUp) {
        steps.emplace_back([this] { this->edition.beforeSetUp(releases); });
    }
    for (SetUpStep& step : setUpSteps(releases, edition.setUp, scene)) {
        steps.push_back(std::move(step));
    }
    if (edition.afterSetUp) {
        steps.emplace_back([this] { this->edition.afterSetUp(scene, releases); });
    }
}

bool setUpDone(const Intro& intro) {
    return intro.stepsRun == intro.steps.size();
}

bool setUpNextStep(Intro& intro) {
    if (!setUpDone(intro)) {
        // The count moves on before the step runs, so a step that throws is not run again.
        intro.steps[intro.stepsRun++]();
    }
    return setUpDone(intro);
}

bool runPass(Intro& intro) {
    return during("playing", [&] {
        if (intro.passes == 0) {
            intro.counters = startFrameLoop();
        }
        const bool goOn =
            runFramePass(intro.scene, intro.msg, intro.counters, intro.edition.onEvent);
        ++intro.passes;
        // The edition's hook stands first so that it also runs after the pass that ends the run.
        return intro.edition.afterPass(intro.scene) && goOn;
    });
}

void endIntro(Intro& intro) {
    intro.releases.run();
}

std::string fatalReport(const std::exception& failure) {
    std::string report = std::string("panic: ") + failure.what() + "\n";
    // Any other exception gets the first line only.
    if (const auto* panic = dynamic_cast<const Panic*>(&failure); panic && !panic->doing.empty()) {
        report += "while " + panic->doing + "\n";
    }
    return report;
}

int failIntro(Intro& intro, const std::exception& failure) {
    intro.releases.run();
    intro.edition.report(fatalReport(failure));
    return ExitFatal;
}
