// Draws the sprite sheet plover2.png: a ringed plover wading on the spot, one stride in twelve
// frames. Every motion is a periodic function of the stride phase, so the last frame leads into
// the first.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "../common/drawing.hpp"

namespace {

constexpr int Cell = 160;
constexpr int Frames = 12;
constexpr double Tau = 2 * std::numbers::pi;

constexpr Rgb Back{150, 108, 66};
constexpr Rgb BackDark{104, 70, 42};
constexpr Rgb Feather{186, 146, 98};
constexpr Rgb Belly{250, 246, 236};
constexpr Rgb Black{24, 18, 22};
constexpr Rgb Beak{238, 142, 38};
constexpr Rgb NearLeg{236, 150, 52};
constexpr Rgb FarLeg{170, 98, 38};
constexpr Rgb Ink{28, 16, 30};
constexpr Rgb Ripple{214, 228, 246};

constexpr double GroundY = 148;
constexpr double ThighLength = 27;
constexpr double ShinLength = 27;

Point add(Point a, double dx, double dy) {
    return {a.x + dx, a.y + dy};
}

// Where a foot stands at stride phase q: half the stride planted and sliding back, half swinging.
Point footAt(double q) {
    constexpr double Front = 96, Rear = 56;
    if (q < 0.5) {
        return {Front + (Rear - Front) * (q / 0.5), GroundY};
    }
    const double s = (q - 0.5) / 0.5;
    const double eased = (1 - std::cos(std::numbers::pi * s)) / 2;
    return {Rear + (Front - Rear) * eased, GroundY - 12 * std::sin(std::numbers::pi * s)};
}

// The joint between hip and foot, bent backwards as a wader's is.
Point jointFor(Point hip, Point foot) {
    const double dx = foot.x - hip.x, dy = foot.y - hip.y;
    const double reach = std::min(std::hypot(dx, dy), ThighLength + ShinLength - 0.5);
    const double bend =
        std::acos((ThighLength * ThighLength + reach * reach - ShinLength * ShinLength) /
                  (2 * ThighLength * reach));
    const double along = std::atan2(dy, dx) + bend;  // turning this way puts the joint behind
    return {hip.x + ThighLength * std::cos(along), hip.y + ThighLength * std::sin(along)};
}

void drawLeg(Picture& sheet, double left, Point hip, double q, Rgb colour) {
    const Point foot = add(footAt(q), left, 0);
    const Point joint = jointFor(hip, foot);
    fillCapsule(sheet, hip, joint, 5, colour);
    fillCapsule(sheet, joint, foot, 4, colour);
    const double curl = q < 0.5 ? 0 : 5 * std::sin(std::numbers::pi * (q - 0.5) / 0.5);
    fillCapsule(sheet, foot, add(foot, 10 - curl, curl * 0.6), 3, colour);
    fillCapsule(sheet, foot, add(foot, -5, 0), 3, colour);
}

// A ring spreading from a planted foot, fading out as the stride goes on.
void drawRipple(Picture& sheet, double left, double q) {
    if (q >= 0.5) {
        return;
    }
    const Point at = {left + footAt(0).x + 4, GroundY + 3};
    const double grow = q / 0.5;
    const double rx = 8 + 18 * grow, ry = 2 + 3 * grow;
    // Summed steps, exactly as the committed sheet was drawn.
    // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
    for (double t = 0; t < Tau; t += 0.02) {
        const bool dashed = int(t * 6) % 2 == 0 || grow < 0.4;
        if (dashed) {
            sheet.plot(int(at.x + rx * std::cos(t)), int(at.y + ry * std::sin(t)), Ripple);
        }
    }
}

void drawPlover(Picture& sheet, int left, double phase) {
    const double bob = 1.5 * std::cos(2 * Tau * phase);
    const double nod = 4 * std::sin(2 * Tau * phase);
    const Point body = {left + 74.0, 88 + bob};
    const Point hip = add(body, 2, 12);
    const Point head = {left + 110 + nod, 56 + bob * 0.6};

    // Both legs go in first: the belly hides where they join the body.
    drawLeg(sheet, left, hip, std::fmod(phase + 0.5, 1.0), FarLeg);
    drawLeg(sheet, left, hip, phase, NearLeg);

    // Tail, body (white below, brown above), then the folded wing with its feather edges.
    fillPolygon(sheet,
                {add(body, -26, -8), add(body, -50, -14), add(body, -48, -4), add(body, -24, 6)},
                BackDark);
    fillEllipse(sheet, body, 34, 21, 0.1, Belly);
    fillEllipse(sheet, add(body, -2, -7), 32, 15, 0.1, Back);
    fillEllipse(sheet, add(body, -8, -5), 27, 12, 0.16, BackDark);
    for (int i = 0; i < 3; ++i) {
        const Point from = add(body, -24 + 9.0 * i, -4 + 2.0 * i);
        fillCapsule(sheet, from, add(from, 14, 1.5), 2, Feather);
    }

    // Neck with the black breast band, then the head: brown cap, white brow, black mask.
    fillCapsule(sheet, add(body, 22, -6), add(head, -2, 4), 17, Belly);
    fillCapsule(sheet, add(body, 16, -10), add(head, -6, 0), 12, Back);
    fillCapsule(sheet, add(body, 17, -13), add(body, 31, -4), 8, Black);
    fillDisc(sheet, head, 13, Belly);
    fillEllipse(sheet, add(head, -3, -5), 12, 8, -0.1, Back);
    fillCapsule(sheet, add(head, -1, -8), add(head, 10, -7), 4, Black);
    fillCapsule(sheet, add(head, -8, 1), add(head, 10, 0), 5, Black);
    fillCapsule(sheet, add(head, 2, -4), add(head, 11, -4), 3, Belly);
    fillPolygon(sheet, {add(head, 10, -3), add(head, 26, 1), add(head, 10, 4)}, Beak);
    fillPolygon(sheet, {add(head, 19, -1.5), add(head, 26, 1), add(head, 19, 2.6)}, Black);
    fillDisc(sheet, add(head, 5, -1), 2.6, Black);
    sheet.plot(int(head.x + 5), int(head.y - 2), Belly);

    outline(sheet, Cyan, 1.6, Ink, left, 0, Cell, Cell);
    drawRipple(sheet, left, phase);
    drawRipple(sheet, left, std::fmod(phase + 0.5, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s plover2.png\n", argv[0]);
        return 1;
    }
    // Thirteen cells; the intro never shows the second one, so it stays empty.
    Picture sheet(13 * Cell, Cell, Cyan);
    for (int frame = 0; frame < Frames; ++frame) {
        const int cell = frame == 0 ? 0 : frame + 1;
        drawPlover(sheet, cell * Cell, double(frame) / Frames);
    }
    if (!writePng(sheet, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
