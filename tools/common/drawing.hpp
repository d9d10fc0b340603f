// Hard-edged shapes for the generators: every pixel is either fully in a shape or untouched.
#pragma once

#include <vector>

#include "picture.hpp"

struct Point {
    double x = 0;
    double y = 0;
};

// An ellipse with radii rx, ry, turned by angle (radians) about its centre.
void fillEllipse(Picture& picture, Point centre, double rx, double ry, double angle, Rgb colour);
void fillDisc(Picture& picture, Point centre, double radius, Rgb colour);
// A stroke of the given width with round ends.
void fillCapsule(Picture& picture, Point from, Point to, double width, Rgb colour);
// Even-odd fill, sampled at pixel centres.
void fillPolygon(Picture& picture, const std::vector<Point>& corners, Rgb colour);
// Rings everything that is not `empty` with `radius` pixels of colour, within the given box.
void outline(Picture& picture, Rgb empty, double radius, Rgb colour, int left, int top, int width,
             int height);
