// The X11 screensaver hack, run for real on the test's X server: hosted by Debian's XScreenSaver
// daemon, drawing into a preview-sized window the test makes, ended by its signals and by its
// window going, silent unless asked, and failing on damaged resources with the intro's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "intro_process.hpp"
#include "mix_format.hpp"
#include "scene_check.hpp"
#include "screen_test.hpp"
#include "seconds_since.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto StartBound = 30s;

// A window of the test's own, standing in for the settings dialog's preview.
class PreviewWindow {
  public:
    PreviewWindow(const XConnection& x, int width, int height)
        : display(x.display()),
          window(XCreateSimpleWindow(display, DefaultRootWindow(display), Left, Top,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                     0, WhitePixel(display, DefaultScreen(display)))) {
        XMapWindow(display, window);
        XSync(display, False);
    }
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;
    PreviewWindow(PreviewWindow&&) = delete;
    PreviewWindow& operator=(PreviewWindow&&) = delete;
    ~PreviewWindow() { destroy(); }

    void resize(int width, int height) {
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    }
    void destroy() {
        if (window != 0) {
            XDestroyWindow(display, window);
            XSync(display, False);
            window = 0;
        }
    }
    [[nodiscard]] std::string id() const { return std::to_string(window); }
    [[nodiscard]] std::string hexId() const {
        std::ostringstream hex;
        hex << "0x" << std::hex << window;
        return hex.str();
    }

    // Without a window manager the window stays where it was made.
    static constexpr int Left = 40;
    static constexpr int Top = 30;

  private:
    Display* display;
    Window window = 0;
};

// The part of the screen a window of this size at the preview's place shows.
Screenshot cut(const Screenshot& screen, int width, int height) {
    Screenshot part{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            part.pixels.push_back(screen.at(PreviewWindow::Left + x, PreviewWindow::Top + y));
        }
    }
    return part;
}

// The hack built in the tree that mirrors the installed one.
std::vector<std::string> hack(std::initializer_list<std::string> arguments) {
    std::vector<std::string> command{HACK_BINARY};
    command.insert(command.end(), arguments);
    return command;
}

// Of a sprite's inked pixels, the share a look must find. Scaled down by nearest neighbour, each
// screen pixel shows one scene pixel, and where the renderer's rounding and the check's differ by
// one the sprite's thin lines are missed: at a sixth of the size a fifth of its ink.
double minimumInk(const Placement& placement) {
    return placement.scale >= 0.5 ? 0.99 : 0.75;
}

// The background untouched outside the text band and the sprites, and the four sprites on one
// frame with at least `ink` of their pixels.
bool sceneDrawn(const SceneReport& scene, double ink) {
    return scene.backgroundSamples > 0 && scene.backgroundMismatches == 0 &&
           std::all_of(scene.sprites.begin(), scene.sprites.end(), [&](const SpriteMatch& sprite) {
               return sprite.frame == scene.sprites[0].frame && sprite.inkShare >= ink &&
                      sprite.keyedShare >= 0.99;
           });
}

// The shared screen fixture, with the hack's own command and its scene in a window of a given size.
class Hack : public ScreenTest {
  protected:
    void start(const std::vector<std::string>& command, Environment environment = {}) {
        environment.try_emplace("SDL_AUDIODRIVER", "dummy");
        intro = startIntro(folder.path(), environment, std::nullopt, command);
        startedAt = Clock::now();
    }

    // Looks at the window of this size until the background and the four sprites are in it,
    // scaled to fit; false when the bound runs out or the hack ends first.
    bool waitForSceneIn(int width, int height) {
        const Placement placement = fitOnScreen(width, height);
        while (secondsSince(startedAt) < StartBound.count() && running(intro)) {
            screenshot = cut(takeScreenshot(x), width, height);
            scene = check.inspect(screenshot, placement);
            if (sceneDrawn(scene, minimumInk(placement))) {
                std::cout << width << "x" << height << " drawn " << secondsSince(startedAt)
                          << " s after start\n";
                return true;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // Keeps the last look under the test's name and `suffix` when a check fails.
    [[nodiscard]] std::function<std::string()> keep(const std::string& suffix) const {
        return [this, suffix] { return keepScreenshot("-" + suffix); };
    }

    // What to look at when the scene never came.
    [[nodiscard]] std::string notDrawn() const {
        return keep("not-drawn")() + "; background mismatches " +
               std::to_string(scene.backgroundMismatches) + " of " +
               std::to_string(scene.backgroundSamples) + ", last sprite's ink " +
               std::to_string(scene.sprites[3].inkShare) + ", keyed " +
               std::to_string(scene.sprites[3].keyedShare) +
               "; standard error: " + readWhole(folder.path() / "stderr.txt");
    }

    Ended end(std::chrono::milliseconds bound = 10s) { return finish(intro, bound); }
};

TEST_F(Hack, DrawsIntoAPreviewWindowScaledWithBarsFollowsItsResizeAndEndsWhenItIsDestroyed) {
    PreviewWindow preview(x, 320, 240);
    start(hack({"--window-id", preview.id()}));
    // The settings dialog's preview: 4:3, so bars above and below.
    for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 640}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        preview.resize(width, height);
        ASSERT_TRUE(waitForSceneIn(width, height))
            << "the scene never filled the window; run the hack with --window-id on a window of "
               "this size to see it. Its standard error: "
            << notDrawn();
        EXPECT_GT(scene.barSamples, 0);
        EXPECT_EQ(scene.barsNotBlack, 0) << keep("preview-bars-" + std::to_string(width))();
    }

    preview.destroy();
    const auto destroyedAt = Clock::now();
    const Ended result = end();
    ASSERT_TRUE(result.finished) << "the hack outlived its window by 10 s";
    std::cout << "ended " << secondsSince(destroyedAt) << " s after its window was destroyed\n";
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
}

TEST_F(Hack, AWindowIdThatNamesNoWindowGivesTheReportAndStatusTwo) {
    start(hack({"--window-id", "0x7ffffff"}));
    const Ended result = end();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, "panic: no window 0x7ffffff on the display\n");
}

class HackSignal : public Hack, public testing::WithParamInterface<int> {};

TEST_P(HackSignal, EndsItAtOnceWithStatusZero) {
    PreviewWindow preview(x, 320, 180);
    start(hack({"--window-id", preview.hexId()}));
    ASSERT_TRUE(waitForSceneIn(320, 180)) << notDrawn();
    ASSERT_EQ(kill(intro.pid, GetParam()), 0);
    const auto signalledAt = Clock::now();
    const Ended result = end(5s);
    ASSERT_TRUE(result.finished) << "still running 5 s after the signal";
    std::cout << "ended " << secondsSince(signalledAt) << " s after the signal\n";
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, HackSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

// Silent unless asked: SDL's disk driver writes a file only once an audio device is opened.
struct SoundCase {
    const char* name;
    bool music;
};

class HackSound : public Hack, public testing::WithParamInterface<SoundCase> {};

TEST_P(HackSound, OpensASoundDeviceOnlyWithMusic) {
    PreviewWindow preview(x, 320, 180);
    const fs::path recording = folder.path() / "sound.raw";
    start(GetParam().music ? hack({"--window-id", preview.id(), "--music"})
                           : hack({"--window-id", preview.id()}),
          {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording.string()}});
    ASSERT_TRUE(waitForSceneIn(320, 180)) << notDrawn();
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(kill(intro.pid, SIGTERM), 0);
    const Ended result = end();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.standardError;
    if (!GetParam().music) {
        EXPECT_FALSE(fs::exists(recording)) << "a silent run opened a sound device";
        return;
    }
    const std::string sound = readWhole(recording);
    const std::size_t quarterSecond =
        static_cast<std::size_t>(MixRate) * MixChannels * sizeof(MixSample) / 4;
    EXPECT_GT(sound.size(), quarterSecond) << "less than a quarter second of music written";
    EXPECT_NE(sound.find_first_not_of('\0'), std::string::npos) << "the music written is silence";
}

INSTANTIATE_TEST_SUITE_P(Sound, HackSound,
                         testing::Values(SoundCase{"Silent", false}, SoundCase{"Music", true}),
                         [](const testing::TestParamInfo<SoundCase>& info) {
                             return std::string(info.param.name);
                         });

// The processes running the hack's program, found by what /proc says they run.
std::vector<pid_t> hackProcesses() {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code failure;
        const fs::path program = fs::read_symlink(entry.path() / "exe", failure);
        if (!failure && program == fs::path(HACK_BINARY)) {
            found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        }
    }
    return found;
}

// xscreensaver-command with one argument, as the daemon's user; its status.
int screensaverCommand(const std::string& argument) {
    return finish(start({"xscreensaver-command", argument}, {.user = userAccount("nobody")}), 5s)
        .status;
}

// Debian's daemon, run as an unprivileged user (as root it launches no hack) with a home of its
// own whose settings list this hack alone, blanking at once when told and never locking.
TEST_F(Hack, TheDaemonShowsTheSceneOnActivateAndDeactivateLeavesNoHackRunning) {
    const UserAccount nobody = userAccount("nobody");
    const fs::path home = folder.path() / "home";
    fs::create_directories(home);
    std::ofstream(home / ".xscreensaver")
        << "mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\n"
           "splash: False\ndpmsEnabled: False\ntimeout: 1:00:00\n"
           "programs: \"Marsh Waltz\" "
        << HACK_BINARY << " --root \\n\n";
    handOver(home, nobody);
    fs::permissions(folder.path(), fs::perms::others_exec, fs::perm_options::add);
    startedAt = Clock::now();
    const Child daemon = startIntro(
        home,
        {{"HOME", home.string()}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", std::nullopt}},
        nobody, {XSCREENSAVER_DAEMON, "-no-splash"});
    while (screensaverCommand("-time") != 0) {
        ASSERT_TRUE(running(daemon)) << "the daemon ended: " << readWhole(home / "stderr.txt");
        ASSERT_LT(secondsSince(startedAt), StartBound.count()) << "the daemon never answered";
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(screensaverCommand("-activate"), 0);

    // The saver's window covers the 1920x1080 screen: the scene at its own size.
    startedAt = Clock::now();
    while (secondsSince(startedAt) < StartBound.count()) {
        look();
        if (sceneDrawn(scene, 0.99)) {
            break;
        }
        std::this_thread::sleep_for(200ms);
    }
    std::cout << "scene on screen " << secondsSince(startedAt) << " s after -activate\n";
    expectBackgroundAndSprites(scene, keep("daemon-scene"));
    EXPECT_EQ(hackProcesses().size(), 1u) << "the daemon should run the hack once";

    // It moves: the plovers step (every 12 passes) and the greeting scrolls in.
    const auto seenAt = Clock::now();
    Screenshot later = takeScreenshot(x);
    while (later.pixels == screenshot.pixels && secondsSince(seenAt) < StartBound.count()) {
        std::this_thread::sleep_for(200ms);
        later = takeScreenshot(x);
    }
    EXPECT_NE(later.pixels, screenshot.pixels)
        << "the scene stood still; " << keep("daemon-still")();
    std::cout << "the scene moved within " << secondsSince(seenAt) << " s\n";

    ASSERT_EQ(screensaverCommand("-deactivate"), 0);
    const auto deactivatedAt = Clock::now();
    while (!hackProcesses().empty() && secondsSince(deactivatedAt) < 10) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(hackProcesses().empty()) << "the hack outlived -deactivate by 10 s";
    std::cout << "no hack running " << secondsSince(deactivatedAt) << " s after -deactivate\n";
    EXPECT_EQ(screensaverCommand("-exit"), 0);
    const Ended result = finish(daemon, 10s);
    EXPECT_TRUE(result.finished) << "the daemon outlived -exit by 10 s";
}

// A copy of the installed layout with one resource damaged: the hack finds the copy from its own
// path, wherever it is started from.
struct DamageCase {
    const char* name;
    const char* file;
    bool remove;  // else cut to its first 100 bytes
    bool music;
};

class HackDamage : public Hack, public testing::WithParamInterface<DamageCase> {};

TEST_P(HackDamage, GivesTheReportAndStatusTwo) {
    const DamageCase& damage = GetParam();
    const fs::path tree = folder.path() / "tree";
    const fs::path program = tree / "libexec/xscreensaver/marsh-waltz";
    const fs::path resources = tree / "share/marsh-waltz/resources";
    fs::create_directories(program.parent_path());
    fs::create_directories(resources);
    fs::copy_file(HACK_BINARY, program);
    fs::copy(RESOURCES_DIR, resources);
    if (damage.remove) {
        fs::remove(resources / damage.file);
    } else {
        fs::resize_file(resources / damage.file, 100);
    }
    PreviewWindow preview(x, 320, 180);
    std::vector<std::string> command{program.string(), "--window-id", preview.id()};
    if (damage.music) {
        command.emplace_back("--music");
    }
    start(command);
    const Ended result = end(30s);
    ASSERT_TRUE(result.finished) << "still running 30 s after start";
    EXPECT_EQ(result.status, 2);
    // libpng may say its piece first; the report is the last two lines.
    const std::vector<std::string> report = lines(result.standardError);
    ASSERT_GE(report.size(), 2u) << result.standardError;
    EXPECT_EQ(report[report.size() - 2].rfind("panic: ", 0), 0u) << result.standardError;
    EXPECT_EQ(report.back(), std::string("while loading resources/") + damage.file)
        << result.standardError;
}

INSTANTIATE_TEST_SUITE_P(
    Resources, HackDamage,
    testing::Values(DamageCase{"BackgroundCutShort", "rosa.png", false, false},
                    DamageCase{"FontMissing", "font3.png", true, false},
                    DamageCase{"MusicCutShortWithMusic", "quietharbour.xm", false, true}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
