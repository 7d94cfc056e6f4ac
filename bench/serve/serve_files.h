// The live page's own files, built into the bench (bench/serve/CMakeLists.txt):
// serve.html, serve.js, serve.css, the default panel (panel.cfg) and the
// default set-up (setup.bench). The panel itself is drawn by bench/page's
// panel.js.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/embedded.h"

namespace bench::serve {

std::span<const base::EmbeddedFile> ServeFiles();
inline std::optional<base::EmbeddedFile> ServeFile(std::string_view name) {
  return base::FindEmbedded(ServeFiles(), name);
}

}  // namespace bench::serve
