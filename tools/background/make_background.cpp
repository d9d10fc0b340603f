// Paints the background rosa.png: a marsh at dusk in 320 x 180 pixels, which the intro stretches
// six times. The sky behind the scroller stays dark and calm; the plovers wade on a pale flat.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "../common/drawing.hpp"

namespace {

constexpr int Width = 320;
constexpr int Height = 180;
constexpr int Horizon = 96;
constexpr int BandRows = 3;

// Fixed-seed noise, so every run paints the same marsh.
struct Noise {
    std::uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state >> 8) / double(1u << 24);
    }
};

// Sky colour by height, from the night overhead to the glow on the horizon.
Rgb skyAt(double y) {
    struct Stop {
        double y = 0;
        Rgb colour;
    };
    constexpr Stop Stops[] = {{0, {14, 12, 40}},    {40, {34, 22, 68}},   {66, {86, 40, 96}},
                              {82, {170, 72, 104}}, {92, {236, 132, 88}}, {96, {252, 190, 110}}};
    const double banded = std::floor(y / BandRows) * BandRows;
    for (std::size_t i = 1; i < std::size(Stops); ++i) {
        if (banded <= Stops[i].y) {
            return mix(Stops[i - 1].colour, Stops[i].colour,
                       (banded - Stops[i - 1].y) / (Stops[i].y - Stops[i - 1].y));
        }
    }
    return Stops[std::size(Stops) - 1].colour;
}

void paintSky(Picture& p, Noise& noise) {
    for (int y = 0; y < Horizon; ++y) {
        for (int x = 0; x < Width; ++x) {
            p.at(x, y) = skyAt(y);
        }
    }
    for (int i = 0; i < 70; ++i) {
        const int x = int(noise.next() * Width);
        const int y = int(noise.next() * noise.next() * 70);
        p.at(x, y) = mix(skyAt(y), {255, 240, 200}, 0.35 + 0.5 * noise.next());
    }
    // The sun half sunk, cut by the horizontal bars of the haze.
    const Point sun{226, Horizon};
    for (int y = Horizon - 24; y < Horizon; ++y) {
        for (int x = 200; x < 252; ++x) {
            const double d = std::hypot(x + 0.5 - sun.x, y + 0.5 - sun.y);
            const int fromHorizon = Horizon - y;
            const bool hazeBar = fromHorizon < 12 && fromHorizon % 4 == 1;
            if (d <= 22 && !hazeBar) {
                p.at(x, y) = mix({255, 236, 150}, {255, 150, 84}, 1 - fromHorizon / 22.0);
            }
        }
    }
    // Far shore: low wooded hills in two shades.
    for (int x = 0; x < Width; ++x) {
        const double far = 6 + 3 * std::sin(x * 0.045) + 2 * std::sin(x * 0.13 + 1);
        const double near = 3 + 4 * std::sin(x * 0.021 + 2) + 1.5 * std::sin(x * 0.3);
        for (int y = Horizon - int(far); y < Horizon; ++y) {
            p.at(x, y) = {92, 44, 84};
        }
        for (int y = Horizon - int(std::max(near, 1.0)); y < Horizon; ++y) {
            p.at(x, y) = {56, 28, 62};
        }
    }
}

void paintWater(Picture& p, Noise& noise) {
    for (int y = Horizon; y < Height; ++y) {
        const Rgb mirrored = skyAt(std::max(0.0, 2.0 * Horizon - y - 4));
        const Rgb water =
            mix(mirrored, {20, 18, 48}, 0.35 + 0.5 * (y - Horizon) / (Height - Horizon));
        for (int x = 0; x < Width; ++x) {
            p.at(x, y) = water;
        }
    }
    // Glitter of the sun on the water, narrowing towards the shore.
    for (int y = Horizon + 1; y < Height; y += 2) {
        const double spread = 26 - (y - Horizon) * 0.18;
        for (int dash = 0; dash < 4; ++dash) {
            const double centre = 226 + (noise.next() - 0.5) * 2 * spread;
            const int length = 2 + int(noise.next() * 8);
            for (int x = int(centre); x < int(centre) + length && x < Width; ++x) {
                p.at(x, y) = mix(p.at(x, y), {255, 190, 110}, 0.7);
            }
        }
    }
}

// The harbour across the water: a lighthouse on the far shore and a boat at anchor.
void paintHarbour(Picture& p) {
    constexpr Rgb Silhouette{40, 22, 52};
    constexpr Rgb Lamp{255, 236, 170};
    const int foot = Horizon - 2;
    const int lampY = foot - 23;

    // The glow of the lamp on the evening haze, then the tower over it.
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -7; dx <= 7; ++dx) {
            if (dx * dx + 3 * dy * dy <= 40) {
                p.at(87 + dx, lampY + dy) = mix(p.at(87 + dx, lampY + dy), {255, 200, 130}, 0.22);
            }
        }
    }
    fillPolygon(p,
                {{83.5, foot + 1.0}, {91.5, foot + 1.0}, {89.5, foot - 19.0}, {85.5, foot - 19.0}},
                Silhouette);
    for (int y = foot - 15; y < foot - 2; y += 5) {
        for (int x = 85; x < 90; ++x) {
            p.at(x, y) = {88, 46, 86};
        }
    }
    for (int x = 84; x < 91; ++x) {
        p.at(x, foot - 20) = Silhouette;  // the gallery
    }
    for (int x = 86; x < 89; ++x) {
        p.at(x, lampY) = Lamp;
        p.at(x, lampY + 1) = Lamp;
        p.at(x, lampY + 2) = Silhouette;
    }
    fillPolygon(p, {{84.5, lampY + 0.0}, {90.5, lampY + 0.0}, {87.5, lampY - 4.0}}, Silhouette);

    const double water = Horizon + 4;
    fillPolygon(p, {{118, water - 2}, {134, water - 2}, {131, water + 1}, {121, water + 1}},
                Silhouette);
    fillCapsule(p, {126.5, water - 2}, {126.5, water - 19}, 1, Silhouette);
    fillPolygon(p, {{125.5, water - 18}, {125.5, water - 2}, {118, water - 2}}, Silhouette);
    fillPolygon(p, {{127.5, water - 15}, {127.5, water - 2}, {133, water - 2}}, Silhouette);
}

// A pale mud flat where the plovers wade, with a wet edge.
void paintFlat(Picture& p) {
    for (int y = 112; y < 138; ++y) {
        for (int x = 0; x < Width; ++x) {
            const double edge = 5 * std::sin(x * 0.035) + 3 * std::sin(x * 0.11 + 2);
            const double top = 116 + edge * 0.6;
            const double bottom = 134 + edge;
            if (y >= top && y <= bottom) {
                const double depth = (y - top) / (bottom - top);
                p.at(x, y) = mix({128, 92, 100}, {84, 56, 78}, std::floor(depth * 4) / 4);
            } else if (y >= top - 1 && y < top) {
                p.at(x, y) = {196, 136, 118};
            }
        }
    }
}

void paintReed(Picture& p, double x, double height, double lean, bool head) {
    constexpr Rgb Stem{24, 14, 30};
    const Point root{x, double(Height)};
    const Point tip{x + lean, Height - height};
    fillCapsule(p, root, tip, 1.6, Stem);
    if (head) {
        const Point mid{tip.x - lean * 0.12, tip.y + 12};
        fillCapsule(p, mid, {tip.x - lean * 0.05, tip.y + 4}, 4.2, {46, 24, 34});
    }
}

void paintReeds(Picture& p, Noise& noise) {
    for (int i = 0; i < 38; ++i) {
        const bool leftBank = i % 2 == 0;
        const double x = leftBank ? noise.next() * 52 : Width - noise.next() * 56;
        const double height = 50 + noise.next() * 66;
        const double lean = (noise.next() - 0.5) * 16 + (leftBank ? 4 : -4);
        paintReed(p, x, height, lean, noise.next() < 0.45);
    }
    // Blades along the foot of the picture.
    for (int x = 0; x < Width; x += 3) {
        const double blade = 4 + 6 * noise.next() + (x < 60 || x > 260 ? 10 : 0);
        fillCapsule(p, {x + 0.5, double(Height)},
                    {x + 0.5 + (noise.next() - 0.5) * 6, Height - blade}, 1.2, {30, 18, 36});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s rosa.png\n", argv[0]);
        return 1;
    }
    Picture marsh(Width, Height, {0, 0, 0});
    Noise noise;
    paintSky(marsh, noise);
    paintWater(marsh, noise);
    paintHarbour(marsh);
    paintFlat(marsh);
    paintReeds(marsh, noise);
    if (!writePng(marsh, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
