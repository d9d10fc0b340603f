// The screen suite's cases and the look-and-wait steps they share with each edition's own tests.
// gtest comes in (through the header) before Xlib, whose macros None and Bool break it.
#include "running_intro.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "music_level.hpp"
#include "pointer_shown.hpp"

using namespace std::chrono_literals;

void PrintTo(const IntroEdition& edition, std::ostream* stream) {
    *stream << edition.name;
}

std::string editionName(const testing::TestParamInfo<IntroEdition>& info) {
    return info.param.name;
}

void pressKeyAnywhere(Window /*window*/, const char* key) {
    pressKey(key);
}

void pressKeyInFocus(Window window, const char* key) {
    const Ended ended =
        run({"xdotool", "windowfocus", std::to_string(window), "sleep", "0.3", "key", key}, ".", {},
            10s);
    ASSERT_EQ(ended.status, 0) << "xdotool failed to press " << key << ": " << ended.standardError;
}

std::string samePath(const std::filesystem::path& path) {
    return path.string();
}

std::string linuxDiskDriverNotice(const std::string& file) {
    // expectNormalEnd compares the whole of standard error, so this has to match to the byte, the
    // two spaces before "Writing" included.
    return "CRITICAL: You are using the SDL disk i/o audio driver!\n"
           "CRITICAL:  Writing to file [" +
           file + "].\n";
}

namespace {

// Of every third screen pixel, those that differ between two screenshots.
int changedPixels(const Screenshot& before, const Screenshot& after) {
    int changed = 0;
    // Both screenshots must be of the same size: the first one's length also bounds the reads from
    // the second.
    for (std::size_t i = 0; i < before.pixels.size(); i += 3) {
        changed += before.pixels[i] != after.pixels[i] ? 1 : 0;
    }
    return changed;
}

}  // namespace

// --- The start ----------------------------------------------------------------------------------

void RunningIntro::start(Environment environment) {
    intro = GetParam().start(folder.path(), std::move(environment));
    startedAt = Clock::now();
}

// --- The suite ----------------------------------------------------------------------------------

TEST_P(RunningIntro, ShowsTheSceneMovingThenEndsOnEscape) {
    const IntroEdition& edition = GetParam();
    // The screen's own pointer shows before the start, so that its absence later means something.
    const bool pointerBefore = pointerShown(x.display());
    start();
    const Window window = waitForScene(edition.startBound, edition.sceneAdvice);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(pointerBefore) << "no pointer showed on the screen before the intro started, so "
                                  "its hiding cannot be checked: is a window left over there?";
    EXPECT_FALSE(pointerShown(x.display()))
        << "the pointer shows over the full-screen intro; its set-up must hide it while it plays";

    if (edition.greetingWithinStart) {
        // No text shows for the first 200 passes or so, which on a busy machine drawing in
        // software can take most of a minute; look until it does.
        constexpr std::chrono::seconds GreetingBound{90};
        while (scene.textInAtlasColours < 500 && Clock::now() - startedAt < GreetingBound) {
            std::this_thread::sleep_for(500ms);
            look();
        }
        std::cout << "text on screen " << secondsSince(startedAt) << " s after start\n";
        expectWholeScene(scene, 500, keeper());
    } else {
        expectBackgroundAndSprites(scene, keeper());
        EXPECT_EQ(scene.textSamples, 0)
            << "the greeting showed after a few passes; " << keepScreenshot();
    }

    // The plovers change frame every 12 passes.
    const int firstFrame = scene.sprites[0].frame;
    const Clock::time_point lookedAt = Clock::now();
    while (scene.sprites[0].frame == firstFrame && Clock::now() - lookedAt < edition.endBound) {
        std::this_thread::sleep_for(100ms);
        look();
    }
    EXPECT_NE(scene.sprites[0].frame, firstFrame)
        << "the plovers kept frame " << firstFrame << " for " << edition.endBound.count()
        << " s; the frame loop does not run. " << keepScreenshot("-still");
    std::cout << "plovers stepped from frame " << firstFrame << " to " << scene.sprites[0].frame
              << " " << secondsSince(startedAt) << " s after start\n";
    // The greeting scrolls on every pass: half a second changes much of the text band.
    if (edition.greetingWithinStart) {
        look();
        const Screenshot earlier = screenshot;
        std::this_thread::sleep_for(500ms);
        look();
        const int changed = changedPixels(earlier, screenshot);
        std::cout << changed << " sampled pixels changed in half a second\n";
        EXPECT_GT(changed, 1000)
            << "the scene stood still for half a second: the frame loop does not run, or its "
               "frames do not reach the screen; "
            << keepScreenshot();
        expectWholeScene(scene, 500, keeper());
    }

    const Clock::time_point askedAt = Clock::now();
    edition.pressKey(window, "Escape");
    expectNormalEnd(waitForEnd(askedAt, edition.endBound));
}

TEST_P(RunningIntro, EndsWhenTheWindowIsClosed) {
    start();
    const Window window = waitForScene(GetParam().startBound, GetParam().sceneAdvice);
    ASSERT_NE(window, 0u);

    // What a window manager's close button sends.
    const Clock::time_point askedAt = Clock::now();
    sendDeleteWindow(x, window);
    expectNormalEnd(waitForEnd(askedAt, GetParam().endBound));
}

TEST_P(RunningIntro, PlaysMusicThatIsNotSilence) {
    const IntroEdition& edition = GetParam();
    const std::string recording = edition.spell(folder.path() / "music.raw");
    // SDL's disk audio driver records what plays, on every system.
    start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording}});
    const Window window = waitForScene(edition.startBound, edition.sceneAdvice);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(5s);

    const Clock::time_point askedAt = Clock::now();
    edition.pressKey(window, "Escape");
    expectNormalEnd(waitForEnd(askedAt, edition.endBound), edition.diskDriverNotice(recording));

    const MusicLevel music = measureMusic(readWhole(folder.path() / "music.raw"));
    std::cout << music << "\n";
    ASSERT_GE(music.seconds, 2.0) << "less than two seconds recorded: the audio device did not run";
    EXPECT_GT(music.rms, 300.0) << "the recording is (nearly) silence: " << edition.silenceAdvice;
    EXPECT_GT(music.nonZero, music.sampleCount / 2)
        << "the recording is mostly silence: " << edition.silenceAdvice;
}
