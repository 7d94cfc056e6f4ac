// The bench's page files, built into it (bench/page/CMakeLists.txt): the
// panel drawn in a page (panel.js), the flight report (report.html, .js,
// .css), the plotting library they use (dygraph.min.js, .css, from
// Debian's libjs-dygraphs) and each gauge's legend (legend/GAUGE.txt:
// element, label and meaning of its display items, tab-separated).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/embedded.h"

namespace bench {

std::span<const base::EmbeddedFile> PageFiles();
inline std::optional<base::EmbeddedFile> PageFile(std::string_view name) {
  return base::FindEmbedded(PageFiles(), name);
}

}  // namespace bench
