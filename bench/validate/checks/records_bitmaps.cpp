// The bitmaps the elements name, and the click areas on the face.
#include "bench/validate/checks/helpers.h"

#include <algorithm>
#include <climits>

#include "base/format.h"
#include "bench/render/bitmap_source.h"
#include "bench/render/image.h"

namespace bench::validate {

namespace {

// Loads the module and checks every bitmap that each element names. Only when all of them pass
// does it install and check each click area against the face. The face's size is taken from the
// root element's own bitmap.
void Run(CheckEnv& env) {
  CheckLog& report = *env.report;
  Harness session(env);
  session.Step("load");
  if (!session.Load()) return;
  const Gauge& gauge = *session.gauge();
  std::unique_ptr<BitmapSource> bitmaps;
  try {
    // If the module's bitmaps cannot be opened, no other part of this check can run.
    bitmaps = OpenModuleBitmaps(*gauge.library);
  } catch (const RenderError& error) {
    report.Fail(std::string("the module's bitmaps cannot be read: ") + error.what());
    return;
  }

  // Each bitmap an element names: its own, and an icon's k-th at plus 3k.
  int faceWidth = 0, faceHeight = 0;
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    const ElementHeader& element = *gauge.elements[i];
    // Elements other than icons name one bitmap each; an icon names imageCount of them.
    const int32_t count =
        element.kind == kIconElement ? reinterpret_cast<const IconElement&>(element).imageCount : 1;
    // Capped at 256 images per element. A count below 1 gives no iterations here; records.elements
    // reports that count.
    for (int32_t k = 0; k < std::min(count, 256); ++k) {
      // Computed in 64 bits so that resourceId + 3k cannot overflow. For example, resourceId 100
      // with three images names bitmaps 100, 103 and 106.
      const int64_t number = int64_t{element.resourceId} + 3 * int64_t{k};
      const std::string what = DescribeElement(element, i) +
                                (k > 0 ? ", image " + std::to_string(k) : std::string()) +
                                ": bitmap " + std::to_string(number);
      const std::optional<std::vector<uint8_t>> file =
          number >= 0 && number <= INT32_MAX ? bitmaps->Find(static_cast<int>(number))
                                             : std::nullopt;
      if (!file) {
        report.Fail(what + " is not in the module");
        continue;
      }
      // A Windows bitmap file: "BM", then the information header.
      const std::vector<uint8_t>& bytes = *file;
      // 30 bytes are needed to reach the bits-per-pixel field at offsets 28 and 29: the 14-byte
      // file header, then the information header's bit count at its own offset 14. The field is
      // read little-endian.
      if (bytes.size() < 30 || bytes[0] != 'B' || bytes[1] != 'M') {
        report.Fail(what + " is not a bitmap file");
        continue;
      }
      const int bitsPerPixel = bytes[28] | bytes[29] << 8;
      if (bitsPerPixel != 8) {
        // There is no continue here, so the file is still decoded and a decode failure is reported
        // as well.
        report.Fail(what + " has " + std::to_string(bitsPerPixel) + " bits a pixel, not 8");
      }
      try {
        const Image image = DecodeBitmap(bytes, what);
        // Element 0, image 0 is the root's bitmap, and its size becomes the face.
        if (i == 0 && k == 0) {
          faceWidth = image.width();
          faceHeight = image.height();
        }
      } catch (const RenderError& error) {
        report.Fail(what + " cannot be read: " + error.what());
      }
    }
  }

  // Every click area lies on the face, where the pilot can click it.
  if (faceWidth == 0 || report.failures() > 0) return;
  session.Step("install");
  // Install runs before the areas are read, and a failed install ends the check.
  session.Install(0);
  if (session.failed()) return;
  for (size_t n = 1; n <= gauge.areas.size(); ++n) {
    const MouseRect& area = *gauge.areas[n - 1];
    // The sums are done in 64 bits so that x + width cannot overflow. For example, an area at x
    // 250 with width 10 on a face 256 pixels wide ends at 260 and fails.
    if (area.x < 0 || area.y < 0 || int64_t{area.x} + area.width > faceWidth ||
        int64_t{area.y} + area.height > faceHeight) {
      report.Fail(DescribeArea(area, n) + " reaches beyond the face (" + std::to_string(faceWidth) +
                  " x " + std::to_string(faceHeight) + " pixels)");
    }
  }
  session.Step("kill");
  session.Kill();
}

const CheckRegistration registration{{"records.bitmaps", kLevelContract,
       "every bitmap that an element names (an icon's k-th at its number plus 3k) is in "
       "the module, 8 bits a pixel",
       &Run, 70}};

}  // namespace

}  // namespace bench::validate
