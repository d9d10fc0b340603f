// The frame loop: the wave phase's growth, the event rule on a real SDL queue, and whole frames
// drawn on a software renderer. The sprite and scroll counters are checked pass by pass in
// tests/reliability/counters_long_run_test.cpp, which is quick enough for the unit runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "atlas_fixture.hpp"
#include "frame_pass.hpp"
#include "temporary_folder.hpp"
#include "texture_loader.hpp"
#include "wave_scroller.hpp"

namespace {

// The exact comparison of doubles holds because expected goes through the same additions in the
// same order. Computing 0.05 + 0.08 * n instead would round differently and fail. The check comes
// before the step, so pass 1 tests the start value itself.
TEST(IncreaseCounters, WavePhaseGrowsByRepeatedAdditionWithoutWrapping) {
    Counters counters = StartCounters;
    double expected = 0.05;
    for (int pass = 1; pass <= 100000; ++pass) {
        ASSERT_EQ(counters.sineCounter, expected) << "pass " << pass;
        counters = increaseCounters(counters);
        expected += 0.08;
    }
}

// Real events in SDL's own queue.
class EventRule : public testing::Test {
  protected:
    // SDL's event queue is shared by the whole suite, so it is opened once here and emptied before
    // each test.
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    // Without the flush, events that SDL queued itself or an earlier test left behind would reach
    // the next drainEvents.
    void SetUp() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

    // Returns void because gtest's ASSERT macros need it. A failed push leaves only this helper,
    // and the calling test goes on.
    static void pushKey(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void pushMouseMotions(int count) {
        for (int i = 0; i < count; ++i) {
            SDL_Event event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.x = i % 1920;
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
    }
    // With a null buffer SDL_PeepEvents only counts the matching events and leaves them queued.
    // Pumping first brings in what the system still holds, so the count is current.
    static int pendingEvents() {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

TEST_F(EventRule, QuitAndEveryEscapeKeyEventEndTheLoopOtherEventsDoNot) {
    struct Case {
        const char* name;
        std::function<void()> push;
        bool quits;
    };
    // The cases run in order on one queue, so each must leave it empty or its events would decide
    // the next case's result.
    const Case cases[] = {
        {"escape press", [] { pushKey(SDL_KEYDOWN, SDLK_ESCAPE); }, true},
        {"escape repeat", [] { pushKey(SDL_KEYDOWN, SDLK_ESCAPE, 1); }, true},
        {"escape release", [] { pushKey(SDL_KEYUP, SDLK_ESCAPE); }, true},
        {"quit",
         [] {
             SDL_Event event{};
             event.type = SDL_QUIT;
             SDL_PushEvent(&event);
         },
         true},
        {"another key", [] { pushKey(SDL_KEYDOWN, SDLK_SPACE); }, false},
        {"mouse motion", [] { pushMouseMotions(3); }, false},
        {"empty queue", [] {}, false},
    };
    for (const Case& c : cases) {
        c.push();
        EXPECT_EQ(drainEvents(), c.quits) << c.name;
        EXPECT_EQ(pendingEvents(), 0) << c.name << ": queue drained";
    }
}

// The 1000 motions stand ahead of Escape. A pass that took one event at a time would reach Escape
// only on pass 1001, so the false result here shows that a single pass empties the queue.
TEST_F(EventRule, EscapeBehindAThousandMouseMotionsEndsTheLoopInOnePass) {
    SoftwareTarget target(ScreenWidth, ScreenHeight);
    TemporaryFolder folder;
    savePng(makeSurface(4, 4, {0, 90, 0}).get(), folder.file("plain.png"));
    // Declared after target, so the texture is destroyed before the renderer it belongs to.
    const TexturePtr plain(loadPNG(target.renderer.get(), folder.file("plain.png").c_str(), true));
    const Scene scene{target.renderer.get(), plain.get(), plain.get(), plain.get()};

    pushMouseMotions(1000);
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    Counters counters = startFrameLoop();
    EXPECT_FALSE(runFramePass(scene, "hello", counters)) << "Escape must end it after this pass";

    // One pass ran in full: drawn, and the counters advanced exactly once.
    EXPECT_EQ(sineCounter, 0.05 + 0.08);
    EXPECT_EQ(target.pixel(5, 5), (Rgb{0, 90, 0}));
    EXPECT_EQ(pendingEvents(), 0);
    // This suite does not reset the global wave phase itself, so the start value is put back for
    // the tests that run later in the process.
    sineCounter = 0.05;
}

constexpr Rgb Marsh{30, 70, 40};

// The fixture pictures as textures: a plain background (its top-left cell keyed out when
// `keyedCorner`, so that the white the scene starts from shows there), a cell-coloured atlas and a
// cell-coloured sprite sheet.
class FixtureScene {
  public:
    // The pictures go through PNG files so that the textures come from loadPNG, colour key
    // included. The folder is local because the files are needed only until the three loads
    // return.
    FixtureScene(SDL_Renderer* renderer, bool keyedCorner) : renderer(renderer) {
        TemporaryFolder folder;
        // Stretched over a 1920x1080 scene, each of the 8x4 pixels covers 240x270. A keyed corner
        // therefore uncovers x 0 to 239 and y 0 to 269.
        const SurfacePtr backdrop = makeSurface(8, 4, Marsh);
        if (keyedCorner) {
            fillRect(backdrop.get(), {0, 0, 1, 1}, Cyan);
        }
        savePng(backdrop.get(), folder.file("background.png"));
        // The highest index here is 47, which gives red 208, green 201 and blue 140. Red is the
        // first to leave the Uint8 range, at index 59 (20 + 236 = 256), so a longer strip needs
        // another formula.
        savePng(makeCellStrip(48, CharacterWidth, CharacterHeight).get(), folder.file("font.png"));
        // Cell 1 stays all cyan, so if it were ever drawn as a sprite, the background would show
        // through and the colour checks would fail.
        savePng(makeCellStrip(13, SpriteWidth, SpriteHeight, {1}).get(), folder.file("sheet.png"));
        const auto load = [&](const char* name) {
            return TexturePtr(loadPNG(renderer, folder.file(name).c_str(), true));
        };
        background = load("background.png");
        font = load("font.png");
        sheet = load("sheet.png");
    }

    // The scene only borrows the pointers, so this object and the renderer must outlive it.
    [[nodiscard]] Scene scene() const {
        return {renderer, background.get(), font.get(), sheet.get()};
    }

  private:
    SDL_Renderer* renderer;
    TexturePtr background, font, sheet;
};

// A whole frame drawn with the fixture pictures at the scene's own size.
class WholeFrame : public testing::Test {
  protected:
    // The wave phase is a global. It is reset before and after each test, so a test that changes
    // it cannot affect another, even when a fatal assertion ends it early.
    void SetUp() override { sineCounter = 0.05; }
    void TearDown() override { sineCounter = 0.05; }

    [[nodiscard]] Scene scene() const { return fixture.scene(); }

    // The order of these two members matters: fixture is built with target's renderer, and its
    // textures must be destroyed before that renderer.
    SoftwareTarget target{ScreenWidth, ScreenHeight};
    FixtureScene fixture{target.renderer.get(), false};
};

TEST_F(WholeFrame, SpriteRowShowsTheCurrentEntryAtItsFourPlaces) {
    struct Case {
        std::int64_t spriteFrameCounter;
        int sheetCell;  // entry 1 stands at cell 2: the cell at x 160 is never shown
    };
    // An entry lasts 12 passes: counters 0 and 11 give entry 0 at cell 0, 12 gives entry 1 at cell
    // 2, 60 gives entry 5 at cell 6, and 143 gives entry 11 at cell 12. From entry 1 on, the cell
    // is the entry plus one.
    for (const Case c : {Case{0, 0}, Case{11, 0}, Case{12, 2}, Case{60, 6}, Case{143, 12}}) {
        drawFrame(scene(), "", 0, c.spriteFrameCounter);
        for (const int x : {380, 680, 980, 1280}) {
            EXPECT_EQ(target.pixel(x + 80, 680), cellColour(c.sheetCell))
                << "counter " << c.spriteFrameCounter << ", sprite at x " << x;
            // Two pixels in from the sprite's corner lies within the 8-pixel cyan frame, which the
            // colour key makes transparent.
            EXPECT_EQ(target.pixel(x + 2, 602), Marsh) << "keyed corner of sprite at x " << x;
        }
        EXPECT_EQ(target.pixel(380 + 160 + 10, 680), Marsh) << "between sprites";
    }
}

TEST_F(WholeFrame, TextEntersFromTheRightEdgeAtTheScrollOffset) {
    // Offset 0 puts the first cell just past the right edge; offset 100 puts it at x 1820.
    drawFrame(scene(), "abc", 0, 0);
    EXPECT_EQ(target.pixel(1919, 264), Marsh);

    drawFrame(scene(), "abc", 100, 0);
    EXPECT_EQ(target.pixel(1820 + 32, 200 + 64), cellColour(0));
    // The first glyph is expected at y 200 unshifted, while the second is 64 pixels further right
    // and moved by the wave for index 1 at the phase set in SetUp.
    EXPECT_EQ(target.pixel(1820 + 64 + 32, 200 + waveShift(1, 0.05) + 64), cellColour(1));
    EXPECT_EQ(target.pixel(1820 + 2, 202), Marsh) << "keyed glyph frame";
}

TEST_F(WholeFrame, APassDrawsAdvancesTheCountersAndKeepsTheWavePhaseInStep) {
    // This fixture does not start SDL's events itself, so the test does, and the matching quit
    // stands at its end.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    sineCounter = 7.0;  // left over from an earlier run: the first pass must not draw with it
    Counters counters = startFrameLoop();
    EXPECT_EQ(sineCounter, 0.05) << "startFrameLoop must reset the wave phase";

    EXPECT_TRUE(runFramePass(scene(), "abc", counters)) << "an empty queue must keep it running";
    // The text counter starts at -1000 and a pass adds 5, hence -995 here and -990 after the
    // second pass.
    EXPECT_EQ(counters.textFrameCounter, -995);
    EXPECT_EQ(counters.spriteFrameCounter, 1);
    EXPECT_EQ(sineCounter, counters.sineCounter) << "the pass must store the phase it advanced";
    EXPECT_EQ(target.pixel(5, 5), Marsh);

    SDL_Event escape{};
    escape.type = SDL_KEYUP;
    escape.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&escape), 1) << SDL_GetError();
    EXPECT_FALSE(runFramePass(scene(), "abc", counters)) << "Escape must end it after this pass";
    EXPECT_EQ(counters.textFrameCounter, -990) << "the last pass must still advance the counters";
    EXPECT_EQ(sineCounter, counters.sineCounter);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The scene drawn on outputs of other shapes: scaled to fit, aspect kept, centred, black bars
// beside it. The fixture background has its top-left cell keyed out, so the white the scene starts
// from shows there.
struct OutputCase {
    const char* name;
    int width;
    int height;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const OutputCase& output, std::ostream* stream) {
    *stream << output.name;
}

class FrameOnOutput : public testing::TestWithParam<OutputCase> {
  protected:
    void SetUp() override { sineCounter = 0.05; }
    void TearDown() override { sineCounter = 0.05; }

    [[nodiscard]] Scene scene() const { return fixture.scene(); }

    // gtest sets the parameter before it constructs the test object, so GetParam can be used in
    // member initializers.
    SoftwareTarget target{GetParam().width, GetParam().height};
    FixtureScene fixture{target.renderer.get(), true};
};

TEST_P(FrameOnOutput, SceneFillsTheOutputAsFarAsItsShapeAllowsWithBlackBarsBeside) {
    const int width = GetParam().width;
    const int height = GetParam().height;
    // As large as fits, aspect kept, centred.
    const double scale = std::min(static_cast<double>(width) / ScreenWidth,
                                  static_cast<double>(height) / ScreenHeight);
    // For 2560x1600 the scale is min(1.333, 1.481) = 1.333. The scene takes 2560x1440, so left is
    // 0 and top is (1600 - 1440) / 2 = 80.
    const int left = (width - static_cast<int>(ScreenWidth * scale)) / 2;
    const int top = (height - static_cast<int>(ScreenHeight * scale)) / 2;
    // Turns scene coordinates into an output pixel. At 1280x800 the scale is 2/3 and top is 40, so
    // scene point (460, 680) is read at (306, 493).
    const auto shown = [&](double x, double y) {
        return target.pixel(left + static_cast<int>(x * scale), top + static_cast<int>(y * scale));
    };

    fitSceneToOutput(target.renderer.get());
    // Offset 100 puts the first glyph at x 1820, and sprite counter 12 selects sheet cell 2.
    drawFrame(scene(), "abc", 100, 12);

    constexpr Rgb Black{0, 0, 0};
    constexpr Rgb White{255, 255, 255};
    EXPECT_EQ(shown(120, 130), White) << "the scene must start from white where nothing covers it";
    EXPECT_EQ(shown(1500, 900), Marsh) << "background";
    for (const int x : {380, 680, 980, 1280}) {
        EXPECT_EQ(shown(x + 80, 680), cellColour(2)) << "sprite at x " << x;
        EXPECT_EQ(shown(x + 3, 603), Marsh) << "keyed corner of the sprite at x " << x;
    }
    EXPECT_EQ(shown(1820 + 32, 200 + 64), cellColour(0)) << "first glyph";
    // Bars are probed at their middle, at equal distances from both edges: with top 40 on a height
    // of 800, rows 20 and 779. Outputs of the scene's own shape have no bars and skip both blocks.
    if (top > 0) {
        EXPECT_EQ(target.pixel(width / 2, top / 2), Black) << "bar above";
        EXPECT_EQ(target.pixel(width / 2, height - 1 - top / 2), Black) << "bar below";
        EXPECT_EQ(target.pixel(0, 0), Black) << "bar above, corner";
    }
    if (left > 0) {
        EXPECT_EQ(target.pixel(left / 2, height / 2), Black) << "bar on the left";
        EXPECT_EQ(target.pixel(width - 1 - left / 2, height / 2), Black) << "bar on the right";
        EXPECT_EQ(target.pixel(width - 1, height - 1), Black) << "bar on the right, corner";
    }
}

// The first two outputs have no bars, the 16:10 ones have bars of 80 and 40 pixels above and
// below, and the ultrawide one has 320 pixels on each side.
INSTANTIATE_TEST_SUITE_P(Outputs, FrameOnOutput,
                         testing::Values(OutputCase{"SameSize1920x1080", 1920, 1080},
                                         OutputCase{"Wider16by9At2560x1440", 2560, 1440},
                                         OutputCase{"Taller16by10At2560x1600", 2560, 1600},
                                         OutputCase{"Smaller16by10At1280x800", 1280, 800},
                                         OutputCase{"Ultrawide2560x1080", 2560, 1080}),
                         [](const testing::TestParamInfo<OutputCase>& info) {
                             // gtest accepts only unique names made of letters, digits and
                             // underscores here, so a new case's name must keep to that.
                             return std::string(info.param.name);
                         });

// At the scene's own size the logical size must change nothing at all.
TEST_F(WholeFrame, AnOutputOfExactlyTheScenesSizeIsDrawnPixelForPixelAsWithoutScaling) {
    SDL_Surface* surface = target.surface.get();
    const auto bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
    for (const std::int64_t offset : {0, 100, 1337, 4000}) {
        // The phase and the sprite counter vary with the offset, so each round compares a
        // different picture: offset 1337 gives phase 13.42 and sprite counter 41.
        sineCounter = 0.05 + static_cast<double>(offset) / 100;
        drawFrame(scene(), "hello marsh, 0123!", offset, offset % 144);
        // A copy is needed because the second draw overwrites the same surface.
        const std::vector<Uint8> unscaled(static_cast<const Uint8*>(surface->pixels),
                                          static_cast<const Uint8*>(surface->pixels) + bytes);
        fitSceneToOutput(target.renderer.get());
        drawFrame(scene(), "hello marsh, 0123!", offset, offset % 144);
        // A size of 0 by 0 turns the logical size off. Without this, the next round's first frame
        // would also be drawn with it, and the comparison would prove nothing.
        SDL_RenderSetLogicalSize(target.renderer.get(), 0, 0);
        EXPECT_EQ(std::memcmp(unscaled.data(), surface->pixels, bytes), 0)
            << "offset " << offset << ": the logical size moved pixels at the scene's own size";
    }
}

}  // namespace
