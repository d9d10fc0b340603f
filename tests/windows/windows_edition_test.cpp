// The Windows edition as a person gets it: the release zip unpacked to a fresh folder and its
// marsh-waltz.exe run under Wine on the tests' X server. The screen suite every edition shares
// (tests/common/running_intro.hpp: the scene moving, the music, the two ways to end it), and what
// is the Windows edition's own: starts from elsewhere and from a folder with an awkward name, the
// fatal report on standard error and in a message box, and the program file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "damaged_resources.hpp"
#include "fatal_report.hpp"
#include "running_intro.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string requiredVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run these tests through tests/windows/run.sh");
    }
    return value;
}

// The path Wine gives a Unix path: its drive Z: is the Unix root.
std::string windowsPath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// A tool's standard output; throws, with what it said, when it fails.
std::string toolOutput(const std::vector<std::string>& arguments) {
    const Ended ended = run(arguments, ".", {}, 60s);
    if (ended.status != 0) {
        throw std::runtime_error(arguments.front() + " failed (" + std::to_string(ended.status) +
                                 "): " + ended.standardError);
    }
    return ended.standardOutput;
}

int windowWidth(const XConnection& x, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x.display(), window, &attributes);
    return attributes.width;
}

// A fresh copy of the release: the zip unpacked under `parent` (made if missing).
fs::path unpackRelease(const fs::path& parent) {
    fs::create_directories(parent);
    toolOutput({"unzip", "-q", requiredVariable("INTRO_ZIP"), "-d", parent.string()});
    return parent / "Marsh Waltz";
}

// The unpacked `program` folder's intro run under Wine (tests/windows/under_wine.sh) from
// `workingFolder`.
// `exe` is the program in that folder to run, with `arguments`.
Child startUnderWine(const fs::path& program, Environment environment,
                     const fs::path& workingFolder, const std::string& exe = "marsh-waltz.exe",
                     const std::vector<std::string>& arguments = {}) {
    fs::create_directories(workingFolder);
    environment.try_emplace("SDL_AUDIODRIVER", "dummy");
    // SDL's direct3d renderer runs under Wine, but its frames are black in a grab of the X root
    // window; the software renderer's frames show, so the picture can be checked.
    environment.try_emplace("SDL_RENDER_DRIVER", "software");
    environment["INTRO_EXE"] = (program / exe).string();
    std::vector<std::string> command;
    if (!arguments.empty()) {
        command.emplace_back(INTRO_BINARY);
        command.insert(command.end(), arguments.begin(), arguments.end());
    }
    return startIntro(workingFolder, environment, std::nullopt, command);
}

// Wine starts slowly, the first run of a prefix slower still.
constexpr auto StartBound = 60s;
constexpr auto EndBound = 30s;

// --- The screen suite every edition shares ------------------------------------------------------

const IntroEdition Windows{
    .name = "UnderWine",
    .start =
        [](const fs::path& scratch, Environment environment) {
            const fs::path program = unpackRelease(scratch / "unpacked");
            return startUnderWine(program, std::move(environment), program);
        },
    .startBound = StartBound,
    .endBound = EndBound,
    .greetingWithinStart = true,
    .pressKey = pressKeyInFocus,
    .spell = windowsPath,
    // SDL's notice about the disk driver, with Windows' line ends, as Wine hands it on.
    .diskDriverNotice =
        [](const std::string& file) {
            return "CRITICAL: You are using the SDL disk i/o audio driver!\r\n"
                   "CRITICAL:  Writing to file [" +
                   file + "].\r\n";
        },
    .sceneAdvice = "run it by hand with WINEDEBUG unset to see Wine's view",
    .silenceAdvice =
        "is the tracker decoder linked into SDL2_mixer "
        "(SDL2MIXER_MOD_MODPLUG_SHARED=OFF in scripts/sdl-libraries.sh)?",
};

INSTANTIATE_TEST_SUITE_P(Windows, RunningIntro, testing::Values(Windows), editionName);

// The Windows edition's own cases: the unpacked release started from a working directory of the
// test's choosing.
class WindowsIntro : public ScreenTest {
  protected:
    // Unpacks a fresh copy of the release under `parent`, relative to the scratch folder.
    void unpack(const fs::path& parent = "unpacked") {
        program = unpackRelease(folder.path() / parent);
    }

    // Starts the unpacked intro with `workingFolder` (default: the program's own folder).
    void start(Environment environment = {}, const fs::path& workingFolder = {}) {
        if (program.empty()) {
            unpack();
        }
        startedAt = Clock::now();
        intro = startUnderWine(program, std::move(environment),
                               workingFolder.empty() ? program : workingFolder, exe, arguments);
    }

    // The screensaver beside the intro, started with these arguments.
    void startScreensaver(std::vector<std::string> screensaverArguments) {
        exe = "marsh-waltz.scr";
        arguments = std::move(screensaverArguments);
        start();
    }

    Window waitForScene() { return ScreenTest::waitForScene(StartBound, Windows.sceneAdvice); }

    Ended waitForEnd(Clock::time_point askedAt) {
        return ScreenTest::waitForEnd(askedAt, EndBound);
    }

    fs::path program;
    std::string exe = "marsh-waltz.exe";
    std::vector<std::string> arguments;
};

// marsh-waltz.scr as Windows' screensaver settings start it: /s the show, /p the preview, /c and
// no argument the settings.
TEST_F(WindowsIntro, TheScreensaverShowsTheSceneFullScreenAndAKeyEndsIt) {
    startScreensaver({"/s"});
    const Window window = waitForScene();
    ASSERT_NE(window, 0u);
    expectBackgroundAndSprites(scene, keeper());

    const Clock::time_point askedAt = Clock::now();
    pressKeyInFocus(window, "space");
    expectNormalEnd(waitForEnd(askedAt));
}

// A move that reaches the show as one event, from where the pointer rested when it began: Windows'
// own screensavers end on it, taking the resting place from the cursor, not from a first event.
TEST_F(WindowsIntro, TheScreensaverEndsOnASingleMoveOfTheMouse) {
    startScreensaver({"/s"});
    const Window window = waitForScene();
    ASSERT_NE(window, 0u);

    const Clock::time_point askedAt = Clock::now();
    ASSERT_EQ(std::system("xdotool mousemove_relative -- 150 100"), 0) << "xdotool failed";
    expectNormalEnd(waitForEnd(askedAt));
}

TEST_F(WindowsIntro, TheScreensaverSettingsSayThereIsNothingToSetInEverySpelling) {
    for (const std::vector<std::string>& spelling :
         {std::vector<std::string>{"/c"}, std::vector<std::string>{}, {"-C:65552"}}) {
        SCOPED_TRACE(spelling.empty() ? "no argument" : spelling[0]);
        // Without arguments the helper runs the program bare, as a double-click does.
        startScreensaver(spelling);
        std::optional<Window> dialog;
        while (!(dialog = findViewableWindow(x, "Marsh Waltz")) && running(intro) &&
               secondsSince(startedAt) < StartBound.count()) {
            std::this_thread::sleep_for(200ms);
        }
        ASSERT_TRUE(dialog) << "no dialog titled Marsh Waltz in " << StartBound.count() << " s";
        std::cout << "the dialog came " << secondsSince(startedAt) << " s after start\n";
        const Clock::time_point askedAt = Clock::now();
        pressKeyInFocus(*dialog, "Return");
        expectNormalEnd(waitForEnd(askedAt));
    }
}

TEST_F(WindowsIntro, TheScreensaverPreviewKeepsToTheGivenWindowAndEndsWithIt) {
    unpack();
    exe = "preview_host.exe";
    fs::copy_file(requiredVariable("PREVIEW_HOST"), program / exe);
    arguments = {windowsPath(program / "marsh-waltz.scr")};
    start();
    const Ended result = finish(intro, 120s);
    ASSERT_TRUE(result.finished) << "the preview host was still running after 120 s";
    std::cout << result.standardOutput;
    EXPECT_EQ(result.status, 0) << result.standardError;
}

// --- Where it is started from -------------------------------------------------------------------

struct StartPlace {
    const char* name;
    const char* unpackedUnder;  // relative to the scratch folder
    const char* workingFolder;  // likewise
};

void PrintTo(const StartPlace& place, std::ostream* stream) {
    *stream << place.name;
}

const StartPlace StartPlaces[] = {
    // A shortcut or a command prompt elsewhere: the resources are still found beside the .exe.
    {"FromAnotherWorkingDirectory", "downloads", "somewhere else"},
    // The ANSI code page cannot spell this; only wide calls and UTF-8 reach it.
    {"UnpackedUnderAFolderWithSpacesAndNonAsciiLetters", "Users/Zoë Ærø/Downloads/Ünïcødé ✓",
     "somewhere else"},
};

class StartPlaceTest : public WindowsIntro, public testing::WithParamInterface<StartPlace> {};

TEST_P(StartPlaceTest, PlaysAndEndsOnEscape) {
    unpack(GetParam().unpackedUnder);
    start({}, folder.path() / GetParam().workingFolder);
    const Window window = waitForScene();
    ASSERT_NE(window, 0u);
    // The resources were found: the background and all four sprites are drawn.
    EXPECT_EQ(scene.backgroundMismatches, 0) << keepScreenshot();
    for (const SpriteMatch& sprite : scene.sprites) {
        EXPECT_GE(sprite.inkShare, 0.99) << keepScreenshot();
    }

    const Clock::time_point askedAt = Clock::now();
    pressKeyInFocus(window, "Escape");
    expectNormalEnd(waitForEnd(askedAt));
}

INSTANTIATE_TEST_SUITE_P(Places, StartPlaceTest, testing::ValuesIn(StartPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The fatal report ---------------------------------------------------------------------------

class DamagedRelease : public WindowsIntro, public testing::WithParamInterface<DamagedResource> {};

// Started from a console, a pipe or a file (here a file), the report goes to standard error and no
// message box waits for a click: the run ends by itself.
TEST_P(DamagedRelease, ReportsOnStandardErrorWithTheDesktopsTwoLines) {
    const DamagedResource& damaged = GetParam();
    unpack();
    damaged.apply(program / "resources");
    start();
    const Ended result = finish(intro, StartBound);
    ASSERT_TRUE(result.finished)
        << "still running after " << StartBound.count()
        << " s: a message box may be waiting although standard error leads to a file";
    EXPECT_EQ(result.status, 2) << "standard error:\n" << result.standardError;
    EXPECT_EQ(fatalReportIn(result.standardError), damaged.firstLine + "\n" + damaged.secondLine)
        << "the Windows edition reports this fault differently from the desktop: compare "
           "scripts/windows-deps.sh with the desktop's libraries for the first line, windows/ with "
           "desktop/ for the second";
    EXPECT_FALSE(findViewableWindow(x, WindowTitle)) << "a window was left on screen";
}

// Every case of the table that the desktop and the browser are tested with too.
INSTANTIATE_TEST_SUITE_P(DamagedResources, DamagedRelease, testing::ValuesIn(damagedResources()),
                         [](const auto& info) { return info.param.name; });

// Double-clicked in Explorer, the intro has no standard error: the report is shown in a message
// box instead, once the releases have run (the intro's own window is gone by then).
TEST_F(WindowsIntro, StartedWithoutAConsoleShowsTheReportInAMessageBox) {
    unpack();
    fs::remove(program / "resources" / "rosa.png");
    screenshot = takeScreenshot(x);
    start({{"INTRO_LAUNCHER", requiredVariable("START_WITHOUT_CONSOLE")}});

    // The intro's own window, of the screen's size, carries the same title until the releases
    // destroy it; the box is smaller.
    std::optional<Window> box;
    while (!box && running(intro) && secondsSince(startedAt) < 60) {
        std::this_thread::sleep_for(200ms);
        box = findViewableWindow(x, WindowTitle);
        if (box && windowWidth(x, *box) >= screenshot.width) {
            box.reset();
        }
    }
    ASSERT_TRUE(box) << "no message box titled " << WindowTitle
                     << " appeared; standard error of the launcher:\n"
                     << finish(intro, 0ms).standardError;
    std::cout << "message box on screen " << secondsSince(startedAt) << " s after start\n";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(running(intro)) << "the intro ended without waiting for the box to be dismissed";

    const Clock::time_point askedAt = Clock::now();
    pressKeyInFocus(*box, "Return");
    const Ended result = waitForEnd(askedAt);
    EXPECT_EQ(result.status, 2) << "standard error:\n" << result.standardError;
    EXPECT_EQ(result.standardError, "") << "the report went to standard error as well";
}

// --- The program file ---------------------------------------------------------------------------

std::string programDump() {
    const TemporaryFolder scratch;
    const fs::path program = unpackRelease(scratch.path()) / "marsh-waltz.exe";
    std::string dump = toolOutput({"x86_64-w64-mingw32-objdump", "-p", program.string()});
    // The version's strings are UTF-16, the manifest's UTF-8.
    dump += toolOutput({"strings", "-e", "l", program.string()});
    dump += toolOutput({"strings", program.string()});
    return dump;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(WindowsProgramFile, IsAGuiProgramImportingWindowsSystemLibrariesOnly) {
    const std::string dump = programDump();
    EXPECT_TRUE(contains(dump, "Subsystem\t\t00000002\t(Windows GUI)"))
        << "not a GUI program: a console window would open beside it; link with -mwindows "
           "(add_executable WIN32)";

    // Part of every Windows installation; anything else would have to ship beside the .exe.
    const std::set<std::string> systemLibraries = {
        "ADVAPI32.dll", "GDI32.dll",    "IMM32.dll",   "KERNEL32.dll", "msvcrt.dll",  "ole32.dll",
        "OLEAUT32.dll", "SETUPAPI.dll", "SHELL32.dll", "USER32.dll",   "VERSION.dll", "WINMM.dll"};
    std::istringstream lines(dump);
    int imports = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("DLL Name: ");
        if (at == std::string::npos) {
            continue;
        }
        ++imports;
        const std::string name = line.substr(at + 10);
        EXPECT_TRUE(systemLibraries.contains(name))
            << "imports " << name << ", which is not a Windows system library: link it "
            << "statically (windows/CMakeLists.txt, scripts/windows-deps.sh)";
    }
    EXPECT_GT(imports, 0) << "no imports listed: did objdump read the program?";
}

// The resource types at the top of the resource directory, as objdump lists them: the entries
// indented by three spaces.
std::set<int> resourceTypes(const std::string& dump) {
    static const std::regex TypeEntry(R"(^[0-9a-f]+ {3}Entry: ID: 0x([0-9a-f]+),)");
    std::set<int> types;
    for (const std::string& line : lines(dump)) {
        std::smatch match;
        if (std::regex_search(line, match, TypeEntry)) {
            types.insert(std::stoi(match[1], nullptr, 16));
        }
    }
    return types;
}

TEST(WindowsProgramFile, CarriesItsIconVersionAndScalingManifest) {
    const std::string dump = programDump();
    const std::set<int> types = resourceTypes(dump);
    const std::array<std::pair<int, const char*>, 4> resources{
        {{3, "icon"}, {14, "icon group"}, {16, "version"}, {24, "manifest"}}};
    for (const auto& [type, what] : resources) {
        EXPECT_TRUE(types.contains(type))
            << "the program carries no " << what << " resource: see windows/marsh-waltz.rc.in";
    }
    for (const char* text : {"ProductName", "Marsh Waltz", "FileDescription", "ProductVersion",
                             "CompanyName", "LegalCopyright"}) {
        EXPECT_TRUE(contains(dump, text)) << "the version resource lacks " << text;
    }
    EXPECT_TRUE(contains(dump, "PerMonitorV2"))
        << "the manifest declares no per-monitor display scaling: see windows/marsh-waltz.manifest";
    EXPECT_FALSE(contains(dump, ".debug_")) << "the program is not stripped";
}

TEST(WindowsRelease, HoldsTheProgramItsResourcesAReadmeAndTheReleaseTextsInOneFolder) {
    const std::string listing = toolOutput({"zipinfo", "-1", requiredVariable("INTRO_ZIP")});
    std::vector<std::string> entries;
    for (const std::string& line : lines(listing)) {
        if (!line.ends_with("/")) {
            entries.push_back(line);
        }
    }
    std::sort(entries.begin(), entries.end());
    const std::vector<std::string> expected = {
        "Marsh Waltz/README.txt",
        "Marsh Waltz/file_id.diz",
        "Marsh Waltz/marsh-waltz.exe",
        "Marsh Waltz/marsh-waltz.nfo",
        "Marsh Waltz/marsh-waltz.scr",
        "Marsh Waltz/resources/font3.png",
        "Marsh Waltz/resources/plover2.png",
        "Marsh Waltz/resources/quietharbour.xm",
        "Marsh Waltz/resources/rosa.png",
    };
    EXPECT_EQ(entries, expected) << "the zip should hold exactly these; see windows/CMakeLists.txt";
}

}  // namespace
