// What one pass of the frame loop costs on SDL's software renderer, against the floor: the same
// pixels drawn with no per-character work at all. Run from the repository root (real resources).
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "frame_pass.hpp"
#include "greeting.hpp"
#include "texture_loader.hpp"
#include "wave_scroller.hpp"

namespace {

// Passes of the first lap to measure at: text entering, a screen full of it at several wave
// phases, text leaving, and a pass with no text on screen.
constexpr std::array<std::int64_t, 6> MeasuredPasses = {100, 400, 1500, 3200, 5000, 6490};

// One SDL_RenderCopy worked out in advance: `source` is a cell of the font texture, `destination`
// its place on the screen.
struct GlyphCopy {
    SDL_Rect source;
    SDL_Rect destination;
};

// One measured position: the counters the frame loop has on that pass, and the glyph copies that
// land on screen there, worked out once beforehand for the floor.
struct Position {
    // Counted from one, as countersOnPass takes it; it also forms the benchmark's name and the
    // table's first column.
    std::int64_t pass;
    Counters counters;
    std::vector<GlyphCopy> visibleGlyphs;
};

struct BenchTarget {
    // The memory the renderer draws into. samePixels reads it directly, so it has to stay alive as
    // long as the renderer does.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Scene scene;
};

// Replays the frame loop's own stepping instead of computing the counters, so wraps come out as
// they do there. Pass 1 is StartCounters unchanged, and pass 100 is 99 steps later.
Counters countersOnPass(std::int64_t pass) {
    Counters counters = StartCounters;
    for (std::int64_t i = 1; i < pass; ++i) {
        counters = increaseCounters(counters);
    }
    return counters;
}

// Repeats the scroller's placement without drawing anything. The formulas for x, y and the source
// cell must stay in step with the scroller; when they drift apart, samePixels fails and main stops
// before measuring.
std::vector<GlyphCopy> visibleGlyphsAt(const Counters& counters, std::string_view text) {
    std::vector<GlyphCopy> copies;
    const SDL_Rect screen{0, 0, ScreenWidth, ScreenHeight};
    // With textFrameCounter at 0 the first character starts at x = ScreenWidth, just past the
    // right edge, so nothing is visible yet. Each further count moves the text one pixel to the
    // left.
    const std::int64_t xPos = ScreenWidth - counters.textFrameCounter;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t index = GlyphAlphabet.find(text[i]);
        // A character without a glyph is not drawn but still takes up its cell, because positions
        // come from `i` and not from the number of copies made.
        if (index == std::string_view::npos) {
            continue;
        }
        // Signed, because xPos is negative once textFrameCounter exceeds ScreenWidth; an unsigned
        // operand could turn the whole sum into a huge positive number.
        const auto offset = static_cast<std::int64_t>(i);
        const SDL_Rect destination{
            static_cast<int>(xPos + offset * CharacterWidth),
            static_cast<int>(TextYPos + waveShift(offset, counters.sineCounter)), CharacterWidth,
            CharacterHeight};
        // Keeps glyphs that are only partly on screen, with their full rectangles, and leaves the
        // clipping to SDL. A glyph that merely touches an edge does not intersect and is dropped.
        if (SDL_HasIntersection(&destination, &screen) == SDL_TRUE) {
            // The font's glyphs lie in one row in alphabet order, so index 3 is read from x = 3 *
            // CharacterWidth, y = 0.
            copies.push_back(
                {{static_cast<int>(index) * CharacterWidth, 0, CharacterWidth, CharacterHeight},
                 destination});
        }
    }
    return copies;
}

BenchTarget makeTarget() {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 32, SDL_PIXELFORMAT_RGB888);
    // A failed surface leaves the renderer null as well, so the one check below covers both
    // failures and SDL_GetError still tells which it was.
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "software target: %s\n", SDL_GetError());
        std::exit(1);
    }
    // The textures are loaded exactly as set-up loads them.
    const Scene scene{renderer, loadPNG(renderer, "resources/rosa.png", false),
                      loadPNG(renderer, "resources/font3.png", true),
                      loadPNG(renderer, "resources/plover2.png", true)};
    return {surface, renderer, scene};
}

// The wave's phase reaches the drawing code through the shared sineCounter, not as an argument. It
// is set anew on each call, so every iteration draws the same frame whatever ran before.
void fullPass(const BenchTarget& target, std::string_view msg, const Position& position) {
    sineCounter = position.counters.sineCounter;
    drawFrame(target.scene, msg, position.counters.textFrameCounter,
              position.counters.spriteFrameCounter);
}

// The least any program showing this frame must do.
void floorPass(const BenchTarget& target, const Position& position) {
    SDL_Renderer* renderer = target.renderer;
    // From here on each layer covers the one before: clear, white fill, background, text, sprites.
    // The order has to match drawFrame's, or overlapping pixels would differ.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderFillRect(renderer, nullptr);
    SDL_RenderCopy(renderer, target.scene.backgroundTexture, nullptr, nullptr);
    for (const GlyphCopy& glyph : position.visibleGlyphs) {
        SDL_RenderCopy(renderer, target.scene.fontTexture, &glyph.source, &glyph.destination);
    }
    // Integer division holds each sprite frame for 12 counts: 0 to 11 give frame 0, 12 to 23 give
    // frame 1, and 30 gives frame 2.
    const SDL_Rect& spriteFrame = spriteFrames[position.counters.spriteFrameCounter / 12];
    for (const SDL_Rect& destination : spriteDestinations) {
        SDL_RenderCopy(renderer, target.scene.spriteTexture, &spriteFrame, &destination);
    }
    SDL_RenderPresent(renderer);
}

// Only the text, with no clear, background or present, so it draws over whatever the surface
// already holds. Starts at the same x that visibleGlyphsAt computes.
void scrollerAlone(const BenchTarget& target, std::string_view msg, const Position& position) {
    sineCounter = position.counters.sineCounter;
    renderScrollingTextString(target.renderer, target.scene.fontTexture,
                              ScreenWidth - position.counters.textFrameCounter, TextYPos, msg);
}

// The floor's share of the text: the same copies as in floorPass, without the rest of the frame.
// main subtracts its time from the scroller's to isolate the per-character work.
void glyphCopiesAlone(const BenchTarget& target, const Position& position) {
    for (const GlyphCopy& glyph : position.visibleGlyphs) {
        SDL_RenderCopy(target.renderer, target.scene.fontTexture, &glyph.source,
                       &glyph.destination);
    }
}

// The floor is only a fair comparison if it draws exactly the full pass's pixels.
bool samePixels(const BenchTarget& target, std::string_view msg, const Position& position) {
    SDL_Surface* surface = target.surface;
    // The pitch is the length of a row in bytes, any padding included. Widening it before the
    // multiplication keeps the product out of int arithmetic.
    const auto bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
    fullPass(target, msg, position);
    // A copy, because the floor pass is about to draw into the same surface.
    const std::vector<std::uint8_t> full(static_cast<std::uint8_t*>(surface->pixels),
                                         static_cast<std::uint8_t*>(surface->pixels) + bytes);
    // Wipes the full pass's picture, so that a floor pass that drew nothing could not pass the
    // comparison on leftover pixels.
    SDL_FillRect(surface, nullptr, 0);
    floorPass(target, position);
    return std::memcmp(full.data(), surface->pixels, bytes) == 0;
}

// Built by appending: GCC 12 warns falsely on operator+ chains of short strings.
std::string benchmarkName(std::string_view kind, std::string_view pass) {
    std::string name(kind);
    name += '/';
    name += pass;
    return name;
}

// Collects the median of every benchmark's repetitions while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            // The library reports a median only when a benchmark is repeated, for example with
            // --benchmark_repetitions=5. Without repetitions the map stays empty.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // Processor time: the pass never waits, and the machine may be shared.
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    // NaN stands for a benchmark that has no median, because it was filtered out or not repeated.
    // It carries through the arithmetic and shows up in the table instead of passing for a time of
    // zero.
    [[nodiscard]] double median(const std::string& name, std::int64_t pass) const {
        const auto found = medians.find(benchmarkName(name, std::to_string(pass)));
        return found == medians.end() ? NAN : found->second;
    }

  private:
    std::map<std::string, double> medians;
};

// Differences between two readings of the running counters, so allocations made before the first
// reading are not included.
struct AllocationCount {
    std::uint64_t passes;
    std::uint64_t operatorNew;
    std::uint64_t sdl;
};

// A thousand full passes spread over two laps of the scroll, wraps included: every 13th pass is
// drawn, the others only advance the counters.
AllocationCount countAllocations(const BenchTarget& target, std::string_view msg) {
    constexpr std::uint64_t Passes = 1000;
    constexpr int Stride = 13;
    Counters counters = StartCounters;
    sineCounter = counters.sineCounter;
    // Anything SDL sets up lazily on first use.
    drawFrame(target.scene, msg, counters.textFrameCounter, counters.spriteFrameCounter);
    // Read only after the warm-up draw above, so one-time allocations are not charged to the
    // passes.
    const std::uint64_t newBefore = operatorNewCount();
    const std::uint64_t sdlBefore = sdlAllocationCount();
    // Draws passes 1, 14, 27 and so on up to 12988, since the counters advance 13 steps after each
    // draw.
    for (std::uint64_t pass = 0; pass < Passes; ++pass) {
        sineCounter = counters.sineCounter;
        drawFrame(target.scene, msg, counters.textFrameCounter, counters.spriteFrameCounter);
        for (int step = 0; step < Stride; ++step) {
            counters = increaseCounters(counters);
        }
    }
    return {Passes, operatorNewCount() - newBefore, sdlAllocationCount() - sdlBefore};
}

// Rounds up so that even a rare allocation shows: 0 in 1000 passes gives 0, 1 gives (1 + 999) /
// 1000 = 1, and 1001 gives 2. `passes` must not be zero.
std::uint64_t perPassRoundedUp(std::uint64_t count, std::uint64_t passes) {
    return (count + passes - 1) / passes;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to stay ahead of every other SDL call: memory SDL obtained earlier would have come from
    // its allocator uncounted.
    countSdlAllocations();
    benchmark::Initialize(&argc, argv);
    if (IMG_Init(IMG_INIT_PNG) != IMG_INIT_PNG) {
        std::fprintf(stderr, "IMG_Init: %s\n", SDL_GetError());
        return 1;
    }
    const std::string msg = lowerText(GreetingText);
    const BenchTarget target = makeTarget();

    std::vector<Position> positions;
    for (const std::int64_t pass : MeasuredPasses) {
        const Counters counters = countersOnPass(pass);
        positions.push_back({pass, counters, visibleGlyphsAt(counters, msg)});
    }
    // Checked at every position before anything is timed, so no ratio is printed against a floor
    // that shows a different picture.
    for (const Position& position : positions) {
        if (!samePixels(target, msg, position)) {
            std::fprintf(stderr,
                         "the floor pass draws other pixels than the full pass at pass %lld\n",
                         static_cast<long long>(position.pass));
            return 1;
        }
    }

    // The lambdas run later, inside RunSpecifiedBenchmarks, and hold references to `target`, `msg`
    // and the elements of `positions`. The vector must therefore not grow or be changed from here
    // on.
    for (const Position& position : positions) {
        const std::string pass = std::to_string(position.pass);
        benchmark::RegisterBenchmark(benchmarkName("full", pass).c_str(),
                                     [&](benchmark::State& state) {
                                         for (auto _ : state) {
                                             fullPass(target, msg, position);
                                         }
                                     });
        benchmark::RegisterBenchmark(benchmarkName("floor", pass).c_str(),
                                     [&](benchmark::State& state) {
                                         for (auto _ : state) {
                                             floorPass(target, position);
                                         }
                                     });
        benchmark::RegisterBenchmark(benchmarkName("scroller", pass).c_str(),
                                     [&](benchmark::State& state) {
                                         for (auto _ : state) {
                                             scrollerAlone(target, msg, position);
                                         }
                                         // Comes after the timed loop has ended, so presenting is
                                         // not part of the scroller's figure; the same holds for
                                         // the glyph copies below.
                                         SDL_RenderPresent(target.renderer);
                                     });
        benchmark::RegisterBenchmark(benchmarkName("glyphs", pass).c_str(),
                                     [&](benchmark::State& state) {
                                         for (auto _ : state) {
                                             glyphCopiesAlone(target, position);
                                         }
                                         SDL_RenderPresent(target.renderer);
                                     });
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double fullTotal = 0;
    double floorTotal = 0;
    double scrollerTotal = 0;
    double glyphsTotal = 0;
    double worstFullRatio = 0;
    std::printf("\n%6s %10s %10s %10s %10s %7s %8s %6s\n", "pass", "full us", "floor us",
                "scroll us", "glyphs us", "glyphs", "full/flr", "sc/flr");
    for (const Position& position : positions) {
        // Medians arrive in nanoseconds, the library's default unit, and are turned into
        // microseconds for the table.
        const double full = reporter.median("full", position.pass) / 1000.0;
        const double floor = reporter.median("floor", position.pass) / 1000.0;
        const double scroller = reporter.median("scroller", position.pass) / 1000.0;
        const double glyphs = reporter.median("glyphs", position.pass) / 1000.0;
        std::printf("%6lld %10.1f %10.1f %10.1f %10.1f %7zu %8.3f %6.3f\n",
                    static_cast<long long>(position.pass), full, floor, scroller, glyphs,
                    position.visibleGlyphs.size(), full / floor, scroller / floor);
        // The closing ratios divide these sums, so slower positions weigh more than in a mean of
        // ratios: times of 4 against 2 and 3 against 3 give 7 / 5 = 1.4, not 1.5.
        fullTotal += full;
        floorTotal += floor;
        scrollerTotal += scroller;
        glyphsTotal += glyphs;
        worstFullRatio = std::max(worstFullRatio, full / floor);
    }

    const AllocationCount allocations = countAllocations(target, msg);
    std::printf("allocations over %llu full passes: operator new %llu, SDL's allocator %llu\n",
                static_cast<unsigned long long>(allocations.passes),
                static_cast<unsigned long long>(allocations.operatorNew),
                static_cast<unsigned long long>(allocations.sdl));
    std::printf("worst position full/floor: %.2f\n", worstFullRatio);
    // On this renderer every copy is drawn inside the call, so the scroller's time includes the
    // on-screen glyph copies that the floor makes too; what is left is its per-character work.
    std::printf("scroller less its on-screen glyph copies, against the floor: %.3f\n",
                (scrollerTotal - glyphsTotal) / floorTotal);
    // Both kinds of allocation are added before rounding: one of each over 1000 passes gives 1 per
    // pass, where rounding them separately would give 2.
    std::printf("full/floor: %.2f, allocations/pass: %llu, scroller/floor: %.2f\n",
                fullTotal / floorTotal,
                static_cast<unsigned long long>(perPassRoundedUp(
                    allocations.operatorNew + allocations.sdl, allocations.passes)),
                scrollerTotal / floorTotal);
    return 0;
}
