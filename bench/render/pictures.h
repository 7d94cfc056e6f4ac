// The pictures a bench run takes: of one gauge, of a panel layout, or of
// every loaded gauge side by side; at the end of a script (`shot`) or after
// every frame (`run --frames DIR`).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/host/host.h"
#include "bench/render/image.h"
#include "bench/render/panel.h"
#include "bench/render/renderer.h"

namespace bench {

struct PictureOptions {
  std::string gauge;               // one gauge, at its natural size; or
  std::filesystem::path panel;     // a panel layout file; or neither: every gauge
  std::string window;              // the layout's window to draw (default: each)
  double scale = 1.0;              // the whole picture scaled by this factor
  std::optional<Rgba> background;  // behind one gauge's picture (else transparent)
};

// What a picture at the end of a run wrote, and what it has to say about
// the panel (its gauges that were drawn as placeholders).
struct Shot {
  std::vector<std::filesystem::path> files;
  std::vector<std::string> notes;
};

class Pictures {
 public:
  // Reads the panel layout at once, so that a bad layout stops the run
  // before the script starts; throws RenderError.
  Pictures(const Host& host, PictureOptions options);

  // The pictures a shot takes: one, or one for each window of a layout of
  // several windows when none was chosen.
  size_t count() const { return windows_.empty() ? 1 : windows_.size(); }
  // The panel's windows to draw; empty without a layout.
  const std::vector<PanelLayout>& windows() const { return windows_; }

  // The picture now (of the window `index`). `whileRunning`: gauges the
  // script has not loaded yet are left out instead of being drawn as
  // placeholders.
  Image Take(bool whileRunning, size_t index = 0, std::vector<std::string>* notes = nullptr);
  // Writes the picture now to `file`; with several windows, each to `file`
  // with "-window00" and so on before its extension.
  Shot Write(const std::filesystem::path& file, bool whileRunning);
  // Writes the picture of the next frame into `folder` as frame-NNNNN.png.
  void WriteFrame(const std::filesystem::path& folder);
  // Whether a file name is one that WriteFrame writes.
  static bool IsFrameFile(const std::string& name);

 private:
  const Host& host_;
  PictureOptions options_;
  std::vector<PanelLayout> windows_;
  Renderer renderer_;
  int frames_ = 0;
};

}  // namespace bench
