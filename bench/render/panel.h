// Panels: several gauges on one picture, placed by a panel layout file.
//
// A layout file is written the way panel builders write the simulator's
// panel configuration: a [Window Titles] section naming the windows, and a
// [WindowNN] section for each window of the panel, one gauge a line:
//
//   [Window Titles]
//   Window00=Main panel
//
//   [Window00]
//   size_mm=400,300                       ; the picture's size in pixels
//   background_color=40,44,48             ; the panel's colour (default 46,50,54)
//   gauge00=levelset!KRW TRX82 Altitude Preselector, 10, 120, 105
//   gauge01=radalt, 130, 10, 151, 151     ; module[!gauge name], x, y[, width[, height]]
//
// Each window is a picture of its own. A gauge takes its natural size
// without a width, and keeps its shape with a width alone. The gauge name
// after "!" must be the module's gauge's own. Keys and section names are
// read in any case; "//" and ";" start comments; a byte-order mark and
// CR LF line ends are taken as editors write them. Other sections ([Views],
// [VCockpit01], ...) and other keys of a window (file=, position=, ...)
// are the simulator's and passed over. Lines before any section make a
// window of their own. Sizes and places are bounded by what a panel of the
// simulator can be (kLargestPanel pixels a side). Any other line is an
// error naming the file and the line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/host/host.h"
#include "bench/render/image.h"
#include "bench/render/renderer.h"

namespace bench {

struct PanelGauge {
  int line = 0;
  std::string module;     // the gauge's module: guidepanel, levelset, ...
  std::string gaugeName;  // the name after "!", or empty
  int x = 0, y = 0;
  int width = 0, height = 0;  // 0: natural size, or the shape kept
};

// The most pixels a side of a panel window, and the farthest a gauge may
// be placed from its corner.
inline constexpr int kLargestPanel = 4096;

// One window of a panel: one picture.
struct PanelLayout {
  std::string file;  // for messages
  std::string name;   // its section, "Window00"; empty before any section
  std::string title;  // from [Window Titles], or empty
  int line = 0;       // of its section
  int width = 0, height = 0;  // 0: as large as the gauges need
  Rgba background{46, 50, 54, 255};
  std::vector<PanelGauge> gauges;
  bool sideBySide = false;  // gauges left to right 10 pixels apart; x ignored
};

// A panel configuration: its windows in the order of the file.
struct PanelFile {
  std::string file;
  std::vector<PanelLayout> windows;
};

// Throws RenderError "FILE:LINE: what is wrong".
PanelFile ParsePanelFile(std::string_view text, const std::string& file);
// Also throws RenderError for a file that cannot be read, or that places
// no gauge in any window.
PanelFile ReadPanelFile(const std::filesystem::path& file);
// The window named by `which`: its section name ("Window01", any case), its
// number ("1", "01") or its title. Throws RenderError listing the windows.
const PanelLayout& ChooseWindow(const PanelFile& panel, std::string_view which);

// The one window of a layout file; throws RenderError when it has several.
PanelLayout ParsePanelLayout(const std::string& text, const std::string& file);
PanelLayout ReadPanelLayout(const std::filesystem::path& file);

// Every loaded gauge in load order, side by side, at its natural size.
PanelLayout DefaultLayout(const Host& host);

// Where each gauge of a layout goes on the panel, and the panel's size.
struct PlacedGauge {
  const Gauge* gauge = nullptr;        // null: a placeholder for a gauge not loaded
  int x = 0, y = 0;
  int width = 0, height = 0;          // as placed
  int faceWidth = 0, faceHeight = 0;  // its own picture's size (the root bitmap's)
};
struct PanelPlacement {
  int width = 0, height = 0;
  Rgba background;
  std::vector<PlacedGauge> gauges;  // in the layout's order, each drawn over those before
};
// Places the gauges of `layout`. A gauge the host has not loaded (one of
// another module, or one the script did not load) takes a placeholder's
// place of its size, and `notes` gets a line saying so; with `skipMissing`
// (frames of a script that loads later) it is left out.
PanelPlacement PlacePanel(const Host& host, Renderer& renderer, const PanelLayout& layout,
                          bool skipMissing, std::vector<std::string>* notes = nullptr);

// The panel's picture, its gauges placed as PlacePanel places them; a
// placeholder is drawn for a gauge not loaded.
Image RenderPanel(const Host& host, Renderer& renderer, const PanelLayout& layout,
                  bool skipMissing, std::vector<std::string>* notes = nullptr);

}  // namespace bench
