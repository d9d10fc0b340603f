// Hard-edged shapes, sampled at pixel centres so no blended edge is ever made.
#include "drawing.hpp"

#include <algorithm>
#include <cmath>

namespace {

// The fills share one path: a shape works out a box around itself and a yes-or-no test for a
// point, and the test runs at the centre of each pixel of that box, with passing pixels simply
// overwritten. Later shapes therefore cover earlier ones. The ring drawing works differently: it
// reads the pixels already painted, so it has to be called after the shapes it surrounds.
template <typename Inside>
void fillWhere(Picture& picture, double left, double top, double right, double bottom,
               Inside inside, Rgb colour) {
    // Rounded outwards, then clipped to the picture, so a shape may hang over the border; one
    // wholly outside leaves an empty range and paints nothing.
    const int x0 = std::max(0, int(std::floor(left)));
    const int y0 = std::max(0, int(std::floor(top)));
    const int x1 = std::min(picture.width - 1, int(std::ceil(right)));
    const int y1 = std::min(picture.height - 1, int(std::ceil(bottom)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (inside(x + 0.5, y + 0.5)) {
                picture.at(x, y) = colour;
            }
        }
    }
}

}  // namespace

void fillEllipse(Picture& picture, Point centre, double rx, double ry, double angle, Rgb colour) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The larger radius covers the ellipse at any angle; surplus pixels in the box fail the test.
    const double reach = std::max(rx, ry);
    fillWhere(
        picture, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach,
        [&](double x, double y) {
            // Turns the offset back by the angle and scales it to a unit circle: radii 4 and 2,
            // angle 0, offset (2, 1) give u = v = 0.5, and 0.5 <= 1 is inside.
            const double u = ((x - centre.x) * c + (y - centre.y) * s) / rx;
            const double v = (-(x - centre.x) * s + (y - centre.y) * c) / ry;
            return u * u + v * v <= 1.0;
        },
        colour);
}

void fillDisc(Picture& picture, Point centre, double radius, Rgb colour) {
    fillEllipse(picture, centre, radius, radius, 0.0, colour);
}

void fillCapsule(Picture& picture, Point from, Point to, double width, Rgb colour) {
    const double r = width / 2;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    // Keeps the division defined when both ends coincide; t is then 0 and a disc is drawn.
    const double length2 = std::max(dx * dx + dy * dy, 1e-9);
    fillWhere(
        picture, std::min(from.x, to.x) - r, std::min(from.y, to.y) - r, std::max(from.x, to.x) + r,
        std::max(from.y, to.y) + r,
        [&](double x, double y) {
            // Position of the nearest point on the segment; the clamp makes the round ends. From
            // (0, 0) to (10, 0), the sample (12.5, 0.5) gives 1.25, held at 1, so its distance is
            // taken from the end point.
            const double t =
                std::clamp(((x - from.x) * dx + (y - from.y) * dy) / length2, 0.0, 1.0);
            const double ex = x - (from.x + t * dx);
            const double ey = y - (from.y + t * dy);
            return ex * ex + ey * ey <= r * r;
        },
        colour);
}

void fillPolygon(Picture& picture, const std::vector<Point>& corners, Rgb colour) {
    // Needs at least one corner, as the first is read unchecked.
    double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const Point& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    fillWhere(
        picture, left, top, right, bottom,
        [&](double x, double y) {
            bool inside = false;
            // j trails i by one and starts at the last corner, which closes the polygon.
            for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
                const Point& a = corners[i];
                const Point& b = corners[j];
                // Only edges with ends on different sides of the row count, so a horizontal edge
                // never reaches the division.
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                    inside = !inside;
                }
            }
            return inside;
        },
        colour);
}

void outline(Picture& picture, Rgb empty, double radius, Rgb colour, int left, int top, int width,
             int height) {
    const int reach = int(std::ceil(radius));
    // Marked first and painted afterwards; otherwise fresh ring pixels would count as filled and
    // the ring would keep growing.
    std::vector<bool> ring(std::size_t(width) * height, false);
    const auto filled = [&](int x, int y) {
        return x >= left && y >= top && x < left + width && y < top + height &&
               !(picture.at(x, y) == empty);
    };
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (filled(x, y)) {
                continue;
            }
            for (int dy = -reach; dy <= reach && !ring[(y - top) * width + (x - left)]; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    // Radius 1 reaches the four direct neighbours only, since a diagonal gives 2 >
                    // 1; radius 1.5 takes in diagonals too, as 2 <= 2.25.
                    if (dx * dx + dy * dy <= radius * radius && filled(x + dx, y + dy)) {
                        ring[(y - top) * width + (x - left)] = true;
                        break;
                    }
                }
            }
        }
    }
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (ring[(y - top) * width + (x - left)]) {
                picture.at(x, y) = colour;
            }
        }
    }
}
