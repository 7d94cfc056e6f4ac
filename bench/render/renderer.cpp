/*
 * Draws a gauge in two steps per element, in element order. First StateOf turns the element's last
 * evaluated values into an ElementState: which bitmap, a needle's angle, and a moving element's
 * window and shift. Then Render composites that bitmap onto a canvas the size of the root bitmap:
 * needles with a table are turned about their pivot by DrawTurned, moving elements with a window
 * show through the window's opaque pixels, and other drawable kinds are laid over as they stand.
 * GaugeBitmaps decodes each bitmap number on first use and caches hits and misses alike, and
 * Renderer keeps one GaugeBitmaps per module file.
 */
#include "bench/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bench {

namespace {

constexpr double kPi = std::numbers::pi;

// Truncation toward zero, defined for every value.
int64_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.0e18) return INT64_MAX;
  if (value <= -9.0e18) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// The share (0 to 1) of the way from minimum to maximum that `value` stands at.
double Travelled(double value, double minimum, double maximum) {
  if (minimum == maximum || std::isnan(value) || std::isnan(minimum) || std::isnan(maximum)) {
    return 0.0;
  }
  const double share = (value - minimum) / (maximum - minimum);
  return std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
}

std::string ElementName(const Gauge& gauge, size_t i) {
  return "module " + gauge.name + ", element " + std::to_string(i);
}

// Turns `bitmap` so that its point (ox, oy) lies on (px, py) and its
// rightward axis points along `direction`; 4 x 4 samples a pixel.
void DrawTurned(Image& canvas, const Image& bitmap, int ox, int oy, int px, int py,
                double direction) {
  // For each canvas pixel near the pivot, 16 sample points are turned back by -direction into
  // bitmap coordinates around (ox, oy) and read at the nearest bitmap pixel.
  const double c = std::cos(direction), s = std::sin(direction);
  // Reach is the distance from the pivot to the bitmap's farthest corner plus a margin. The square
  // it bounds, clipped to the canvas, holds every pixel the turned bitmap can touch.
  const double reach = std::hypot(std::max(ox, bitmap.width() - ox),
                                  std::max(oy, bitmap.height() - oy)) + 2.0;
  const int x0 = static_cast<int>(std::floor(px - reach)), x1 = static_cast<int>(std::ceil(px + reach));
  const int y0 = static_cast<int>(std::floor(py - reach)), y1 = static_cast<int>(std::ceil(py + reach));
  for (int y = std::max(0, y0); y <= std::min(canvas.height() - 1, y1); ++y) {
    for (int x = std::max(0, x0); x <= std::min(canvas.width() - 1, x1); ++x) {
      int r = 0, g = 0, b = 0, n = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double dx = x - px - 0.375 + 0.25 * sx;
          const double dy = y - py - 0.375 + 0.25 * sy;
          // This is a rotation by -direction: a canvas step along (cos, sin) maps to one pixel
          // along the bitmap's rightward axis, and a step of (c, s) gives u = ox + 1, v = oy.
          const double u = dx * c + dy * s + ox;
          const double v = -dx * s + dy * c + oy;
          const Rgba p = bitmap.at(static_cast<int>(std::floor(u + 0.5)),
                                   static_cast<int>(std::floor(v + 0.5)));
          // Samples falling on zero-alpha (see-through) bitmap pixels add nothing to colour or
          // coverage.
          if (p.a == 0) continue;
          r += p.r;
          g += p.g;
          b += p.b;
          ++n;
        }
      }
      if (n == 0) continue;
      // Colour is the mean of the opaque samples, and alpha is the covered share, rounded: 16
      // samples give 255, 8 give 128.
      canvas.Over(x, y, {static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n),
                         static_cast<uint8_t>(b / n), static_cast<uint8_t>((n * 255 + 8) / 16)});
    }
  }
}

}  // namespace

const Image* GaugeBitmaps::Find(int number) {
  // Decoded images live in a std::map, whose elements stay in place as others are added, so a
  // returned pointer or reference survives later lookups.
  if (const auto it = decoded_.find(number); it != decoded_.end()) return &it->second;
  // A number the source lacked is remembered, so the source is asked for it only once.
  if (missing_.count(number) != 0) return nullptr;
  const auto file = source_->Find(number);
  if (!file) {
    missing_[number] = true;
    return nullptr;
  }
  return &decoded_.emplace(number, DecodeBitmap(*file, what_ + " bitmap " + std::to_string(number)))
              .first->second;
}

const Image& GaugeBitmaps::Get(int number) {
  const Image* image = Find(number);
  if (image == nullptr) throw RenderError(what_ + " has no bitmap " + std::to_string(number));
  return *image;
}

GaugeBitmaps& Renderer::Bitmaps(const Gauge& gauge) {
  const std::string key = gauge.library->file().string();
  auto& slot = modules_[key];
  // There is one GaugeBitmaps per module file path, made on first use. Gauges from the same file
  // share it and its cache, labelled with the first such gauge's name.
  if (!slot) {
    slot = std::make_unique<GaugeBitmaps>(OpenModuleBitmaps(*gauge.library),
                                          "module " + gauge.name + " (" + key + ")");
  }
  return *slot;
}

double NeedleDirection(const NeedleElement& needle, std::span<const NeedlePoint> table,
                       double value) {
  const double px = needle.header.positionX, py = needle.header.positionY;
  const auto count = static_cast<int32_t>(table.size());
  auto angle = [&](int32_t i) {
    const NeedlePoint& point = table[static_cast<size_t>(i)];
    return std::atan2(point.y - py, point.x - px);
  };
  auto at = [&](int32_t i) { return table[static_cast<size_t>(i)].value; };
  // NaN, or a value at or below the first entry, points at the first table point; a value at or
  // above the last entry points at the last.
  if (std::isnan(value) || value <= at(0)) return angle(0);
  if (value >= at(count - 1)) return angle(count - 1);
  int32_t i = 0;
  while (i + 2 < count && value >= at(i + 1)) ++i;
  // The scan stops at the first segment whose upper value exceeds `value` and never goes past the
  // last segment. A flat or falling segment gives share 0.
  const double span = at(i + 1) - at(i);
  const double share = span > 0.0 ? (value - at(i)) / span : 0.0;
  double turn = angle(i + 1) - angle(i);
  // The turn is wrapped into -π..π so the needle swings the short way: from 170° to -170° it turns
  // 20°, not -340°.
  if (turn > kPi) turn -= 2 * kPi;
  if (turn < -kPi) turn += 2 * kPi;
  return angle(i) + share * turn;
}

Image Renderer::Render(const Gauge& gauge) { return Render(gauge, Bitmaps(gauge)); }

ElementState StateOf(const Gauge& gauge, size_t i, GaugeBitmaps& bitmaps) {
  const ElementHeader& element = *gauge.elements[i];
  const ElementValue& value = gauge.values[i];
  ElementState state;
  state.hidden = gauge.hidden(i);
  state.image = element.resourceId;
  switch (element.kind) {
    case kIconElement: {
      // The element is read through its header's address, so each element struct must begin with
      // its header.
      const auto& icon = reinterpret_cast<const IconElement&>(element);
      // An image count of 0 or less is treated as 1, so k is then always 0.
      const int64_t last = std::max<int64_t>(icon.imageCount, 1) - 1;
      const int64_t k = std::clamp<int64_t>(Truncate(value.value[0]), 0, last);
      state.image = element.resourceId + static_cast<int>(3 * k);
      // Only a shown icon needs its bitmap, so a hidden one with an out-of-range image does not
      // fail.
      if (!state.hidden && bitmaps.Find(state.image) == nullptr) {
        throw RenderError(ElementName(gauge, i) + " shows image " + std::to_string(k) +
                          ", but the module has no bitmap " + std::to_string(state.image));
      }
      break;
    }
    case kNeedleElement: {
      const auto& needle = reinterpret_cast<const NeedleElement&>(element);
      if (needle.table == nullptr || needle.tableCount <= 0) break;  // as the bitmap stands
      if (std::optional<std::string> fault = gauge.reader.NeedleTableFault(needle)) {
        throw RenderError(ElementName(gauge, i) + ": " + *fault);
      }
      state.turned = true;
      state.angle = NeedleDirection(needle, gauge.reader.NeedleTable(needle), value.value[0]);
      break;
    }
    case kMovingElement: {
      const auto& moving = reinterpret_cast<const MovingElement&>(element);
      const Image* window = bitmaps.Find(element.resourceId + 3);
      if (window == nullptr) break;
      const Image& image = bitmaps.Get(element.resourceId);
      state.window = element.resourceId + 3;
      const double shareX = Travelled(value.value[0], moving.xMinimum, moving.xMaximum);
      const double shareY = Travelled(value.value[1], moving.yMinimum, moving.yMaximum);
      // Travel is the bitmap's size less the window's, never negative. A 20-row strip behind a
      // 4-row window at share 0.625 shifts 10 rows.
      state.shiftX = static_cast<int>(std::lround(shareX * std::max(0, image.width() - window->width())));
      state.shiftY = static_cast<int>(std::lround(shareY * std::max(0, image.height() - window->height())));
      break;
    }
    default:
      break;
  }
  return state;
}

Image Renderer::Render(const Gauge& gauge, GaugeBitmaps& bitmaps) {
  const Image& face = bitmaps.Get(gauge.root->header.resourceId);
  // The root's bitmap fixes only the canvas size here. The root is painted by the loop, as a
  // static element, when its header is among the elements.
  Image canvas(face.width(), face.height());
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    const ElementHeader& element = *gauge.elements[i];
    // Hidden elements are skipped before StateOf, so a missing bitmap of theirs never raises.
    if (gauge.hidden(i)) continue;
    const ElementState state = StateOf(gauge, i, bitmaps);
    // Subtracting the offset puts the element's offset point at its position.
    const int x = element.positionX - element.offsetX;
    const int y = element.positionY - element.offsetY;
    const Image& image = bitmaps.Get(state.image);
    if (element.kind == kNeedleElement && state.turned) {
      DrawTurned(canvas, image, element.offsetX, element.offsetY, element.positionX,
                 element.positionY, state.angle);
    } else if (element.kind == kMovingElement && state.window != 0) {
      const Image& window = bitmaps.Get(state.window);
      for (int j = 0; j < window.height(); ++j) {
        for (int k = 0; k < window.width(); ++k) {
          // The strip's pixel, shifted by how far it has travelled, is drawn only where the window
          // is opaque; the window's own colours never show.
          if (window.at(k, j).a == 0) continue;
          canvas.Over(x + k, y + j, image.at(k + state.shiftX, j + state.shiftY));
        }
      }
    } else if (element.kind == kStaticElement || element.kind == kIconElement ||
               element.kind == kNeedleElement || element.kind == kMovingElement) {
      canvas.Over(image, x, y);
    }
  }
  return canvas;
}

}  // namespace bench
