// Any text as a panel layout: it is read as a panel builder's file or
// refused with the file and line; every window it gives is within the
// bounds of a panel, and can be chosen by its name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/render/panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bench::PanelFile panel;
  try {
    panel = bench::ParsePanelFile(text, "fuzz.cfg");
  } catch (const bench::RenderError& error) {
    if (std::string_view(error.what()).substr(0, 9) != "fuzz.cfg:") {
      std::fprintf(stderr, "an error without the file and line: %s\n", error.what());
      std::abort();
    }
    return 0;
  }
  for (const bench::PanelLayout& window : panel.windows) {
    if (window.width > bench::kLargestPanel || window.height > bench::kLargestPanel) std::abort();
    for (const bench::PanelGauge& gauge : window.gauges) {
      if (gauge.width > bench::kLargestPanel || gauge.height > bench::kLargestPanel ||
          gauge.x < -bench::kLargestPanel || gauge.x > bench::kLargestPanel ||
          gauge.y < -bench::kLargestPanel || gauge.y > bench::kLargestPanel) {
        std::abort();
      }
    }
    // Its own name chooses a window (it would throw, uncaught, otherwise).
    if (!window.name.empty()) (void)bench::ChooseWindow(panel, window.name);
  }
  return 0;
}
