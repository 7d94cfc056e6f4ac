/*
 * Rasterizes shapes onto a rectangular grid of Rgb pixels, where pixel (x, y) is centred on the
 * point (x, y). A Shape is a bounding box plus an inside test. Fill walks that box, clipped to the
 * canvas, and samples each pixel on a 4 by 4 grid; it hands the hit count to Blend, which mixes
 * the colour in with Mix. The colour kSeeThrough marks unpainted pixels: Blend treats them apart
 * from painted ones, and Draw can skip them when pasting one canvas onto another. OnDial and
 * DialAngle convert between points and dial angles, where 0 is up and angles grow clockwise.
 */
#include "art/canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/angles.h"

namespace art {

namespace {

using base::kDegree;

// Weighted average of from and to, with coverage out of kSteps, rounded to nearest. At coverage
// kSteps/2, Mix(0, 200, c) is (200 * kSteps/2 + kSteps/2) / kSteps = 100.
uint8_t Mix(uint8_t from, uint8_t to, int coverage) {
  const int value = from * (Canvas::kSteps - coverage) + to * coverage;
  return static_cast<uint8_t>((value + Canvas::kSteps / 2) / Canvas::kSteps);
}

// Angle a (degrees) lies on the clockwise way from `from` to `to`.
bool AngleBetween(double a, double from, double to) {
  // Maps any angle, negative or past 360, into [0, 360).
  auto norm = [](double d) {
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
  };
  // Example: from 350 and to 10 give a span of 20. Then a = 5 gives norm(-345) = 15, which is
  // inside, while a = 180 gives 190, which is outside. When from equals to, only that one angle is
  // inside.
  const double span = norm(to - from);
  return norm(a - from) <= span;
}

}  // namespace

// 0 degrees is straight up, because canvas y grows downwards, and 90 is to the right: OnDial({0,
// 0}, 10, 90) is (10, 0).
Point OnDial(Point centre, double radius, double degrees) {
  return {centre.x + radius * std::sin(degrees * kDegree),
          centre.y - radius * std::cos(degrees * kDegree)};
}

// Inverse of OnDial: atan2 of the rightward offset over the upward offset, in degrees, moved into
// [0, 360). A point straight below the centre gives 180.
double DialAngle(Point centre, Point p) {
  double a = std::atan2(p.x - centre.x, centre.y - p.y) / kDegree;
  return a < 0 ? a + 360.0 : a;
}

Shape Circle(Point c, double r) {
  return {c.x - r, c.y - r, c.x + r, c.y + r, [c, r](double x, double y) {
            return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= r * r;
          }};
}

Shape Ring(Point c, double inner, double outer) {
  return {c.x - outer, c.y - outer, c.x + outer, c.y + outer,
          [c, inner, outer](double x, double y) {
            const double d = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
            // Both radii are inclusive. The distances are compared squared, so no square root is
            // taken.
            return d <= outer * outer && d >= inner * inner;
          }};
}

Shape RingSector(Point c, double inner, double outer, double from, double to) {
  return {c.x - outer, c.y - outer, c.x + outer, c.y + outer,
          [c, inner, outer, from, to](double x, double y) {
            const double d = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
            // The angle test runs only after the radius test passes, and uses the clockwise range
            // from `from` to `to`.
            return d <= outer * outer && d >= inner * inner &&
                   AngleBetween(DialAngle(c, {x, y}), from, to);
          }};
}

Shape Polygon(std::vector<Point> corners) {
  Shape s;
  // Sentinels so that the first corner sets every edge of the box.
  s.left = s.top = 1e9;
  s.right = s.bottom = -1e9;
  for (const Point& p : corners) {
    s.left = std::min(s.left, p.x);
    s.right = std::max(s.right, p.x);
    s.top = std::min(s.top, p.y);
    s.bottom = std::max(s.bottom, p.y);
  }
  s.inside = [corners = std::move(corners)](double x, double y) {
    bool in = false;  // even-odd rule
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
      const Point& a = corners[i];
      const Point& b = corners[j];
      // An edge counts only if it straddles the horizontal line through y, which also keeps b.y -
      // a.y nonzero in the division. Each crossing to the right of x flips the result.
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
  };
  return s;
}

Shape Stroke(Point from, Point to, double width) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  // (nx, ny) is the unit normal to the segment scaled to half the width. The four corners
  // therefore form a rectangle around the segment with square ends at from and to.
  const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
  return Polygon({{from.x + nx, from.y + ny},
                  {to.x + nx, to.y + ny},
                  {to.x - nx, to.y - ny},
                  {from.x - nx, from.y - ny}});
}

Shape Rect(double left, double top, double width, double height) {
  // Whole pixels from `left` to `left + width - 1`.
  const double l = left - 0.5, t = top - 0.5, r = left + width - 0.5, b = top + height - 0.5;
  // Example: Rect(2, 0, 3, 1) spans x from 1.5 up to but not including 4.5, so pixel centres 2, 3
  // and 4 are inside and 5 is not.
  return {l, t, r, b, [=](double x, double y) { return x >= l && x < r && y >= t && y < b; }};
}

Shape RoundedRect(double left, double top, double width, double height, double radius) {
  const double l = left - 0.5, t = top - 0.5, r = left + width - 0.5, b = top + height - 0.5;
  return {l, t, r, b, [=](double x, double y) {
            if (x < l || x >= r || y < t || y >= b) return false;
            // Clamping finds the nearest point of the rectangle shrunk by radius on each side.
            // Being within radius of it means being inside the rounded corners; away from the
            // corners that distance is zero.
            const double cx = std::clamp(x, l + radius, r - radius);
            const double cy = std::clamp(y, t + radius, b - radius);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
          }};
}

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {
  // A width or height of zero or less throws invalid_argument.
  if (width <= 0 || height <= 0) throw std::invalid_argument("a canvas needs a size");
}

size_t Canvas::Index(int x, int y) const {
  // Row-major: rows of width_ pixels, one after another.
  return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
}

void Canvas::Set(int x, int y, Rgb colour) {
  // Points off the canvas are ignored, so every drawing call that goes through Set clips.
  if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[Index(x, y)] = colour;
}

void Canvas::FillRect(int x, int y, int width, int height, Rgb colour) {
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) Set(i, j, colour);
  }
}

void Canvas::Bevel(int x, int y, int width, int height, Rgb topLeft, Rgb bottomRight) {
  FillRect(x, y, width, 1, topLeft);
  FillRect(x, y, 1, height, topLeft);
  FillRect(x, y + height - 1, width, 1, bottomRight);
  // The right column starts at y + 1, so the top-right corner keeps topLeft. The bottom row is
  // drawn after the left column, so the bottom-left corner takes bottomRight.
  FillRect(x + width - 1, y + 1, 1, height - 1, bottomRight);
}

void Canvas::Blend(int x, int y, Rgb colour, int coverage) {
  // No coverage means no change.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  Rgb& pixel = pixels_[Index(x, y)];
  if (coverage >= kSteps) {
    pixel = colour;
    return;
  }
  if (pixel == kSeeThrough) {
    // With no matte, a see-through pixel is all or nothing: it takes the colour from half coverage
    // up and otherwise stays see-through.
    if (!matte_) {
      if (coverage * 2 >= kSteps) pixel = colour;
      return;
    }
    // With a matte, the colour mixes against the matte. A result equal to kSeeThrough leaves the
    // pixel see-through.
    const Rgb mixed{Mix(matte_->r, colour.r, coverage), Mix(matte_->g, colour.g, coverage),
                    Mix(matte_->b, colour.b, coverage)};
    if (!(mixed == kSeeThrough)) pixel = mixed;
    return;
  }
  const Rgb mixed{Mix(pixel.r, colour.r, coverage), Mix(pixel.g, colour.g, coverage),
                  Mix(pixel.b, colour.b, coverage)};
  // A blend of two colours that cover never turns into the see-through one.
  pixel = mixed == kSeeThrough ? Rgb{1, 1, 1} : mixed;
}

void Canvas::Fill(const Shape& shape, Rgb colour) {
  // floor and ceil include partly covered edge pixels. A box wholly outside the canvas makes x0 >
  // x1 or y0 > y1, and the loops do nothing.
  const int x0 = std::max(0, static_cast<int>(std::floor(shape.left)));
  const int y0 = std::max(0, static_cast<int>(std::floor(shape.top)));
  const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(shape.right)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(shape.bottom)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      int covered = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // Sample offsets are -0.375, -0.125, 0.125 and 0.375, spread evenly across the pixel, so
          // covered runs from 0 to 16.
          if (shape.inside(x - 0.375 + 0.25 * sx, y - 0.375 + 0.25 * sy)) ++covered;
        }
      }
      Blend(x, y, colour, covered);
    }
  }
}

void Canvas::Draw(const Canvas& other, int x, int y, bool keepSeeThrough) {
  for (int j = 0; j < other.height(); ++j) {
    for (int i = 0; i < other.width(); ++i) {
      const Rgb c = other.at(i, j);
      // Pixels are copied without blending. See-through ones are skipped unless keepSeeThrough is
      // set, so the pixels beneath stay visible.
      if (keepSeeThrough || !(c == kSeeThrough)) Set(x + i, y + j, c);
    }
  }
}

}  // namespace art
