/*
 * Takes the pictures of a bench run as PictureOptions ask: one gauge alone, the chosen or
 * gauge-holding windows of a panel layout, or every loaded gauge side by side. The constructor
 * checks the options and reads the layout once into windows_. Take draws the host's current state
 * through the one Renderer and scales it, and Write and WriteFrame write Take's pictures as PNG
 * files, WriteFrame numbering them with frames_ across calls.
 */
#include "bench/render/pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/no_case.h"

namespace bench {

Pictures::Pictures(const Host& host, PictureOptions options)
    : host_(host), options_(std::move(options)) {
  // Written as a negated test so a NaN scale is refused as well.
  if (!(options_.scale > 0.0 && options_.scale <= 16.0)) {
    throw RenderError("the scale must be above 0 and at most 16");
  }
  if (!options_.panel.empty()) {
    PanelFile panel = ReadPanelFile(options_.panel);
    if (!options_.window.empty()) {
      // ChooseWindow returns a reference into the local `panel`; push_back copies it before
      // `panel` goes away.
      windows_.push_back(ChooseWindow(panel, options_.window));
    } else {
      // Windows of the simulator's that hold no gauge (a bitmap alone) are
      // no picture of ours.
      for (PanelLayout& window : panel.windows) {
        if (!window.gauges.empty()) windows_.push_back(std::move(window));
      }
    }
  } else if (!options_.window.empty()) {
    throw RenderError("a window is chosen from a panel layout: give --panel too");
  }
}

Image Pictures::Take(bool whileRunning, size_t index, std::vector<std::string>* notes) {
  Image picture;
  if (!options_.gauge.empty()) {
    const Gauge* gauge = nullptr;
    for (const auto& loaded : host_.gauges()) {
      // No break: the last loaded gauge of that name is used.
      if (loaded->name == options_.gauge) gauge = loaded.get();
    }
    if (gauge == nullptr) {
      if (!whileRunning) throw RenderError("the script has not loaded " + options_.gauge);
      // While running, a gauge not yet loaded gives a 1 x 1 transparent picture instead of an
      // error.
      picture = Image(1, 1);
    } else {
      picture = renderer_.Render(*gauge);
      if (options_.background) {
        Image behind(picture.width(), picture.height(), *options_.background);
        behind.Over(picture, 0, 0);
        picture = behind;
      }
    }
  } else if (!windows_.empty()) {
    // whileRunning becomes skipMissing; at() throws for an index past the windows.
    picture = RenderPanel(host_, renderer_, windows_.at(index), whileRunning, notes);
  } else {
    if (host_.gauges().empty() && !whileRunning) {
      throw RenderError("the script has loaded no gauge to take a picture of");
    }
    // No notes needed: the default layout holds only loaded gauges, so no placeholder arises. With
    // no gauge while running, the picture is 1 x 1 of the background.
    picture = RenderPanel(host_, renderer_, DefaultLayout(host_), whileRunning);
  }
  if (options_.scale != 1.0) {
    // For example 291 pixels at scale 0.5 gives 145.5, rounded to 146; never below 1.
    const int width = std::max(1, static_cast<int>(std::lround(picture.width() * options_.scale)));
    const int height = std::max(1, static_cast<int>(std::lround(picture.height() * options_.scale)));
    picture = Resize(picture, width, height);
  }
  return picture;
}

Shot Pictures::Write(const std::filesystem::path& file, bool whileRunning) {
  Shot shot;
  // One picture (one gauge, the default layout or a single window) goes to `file` itself.
  if (count() == 1) {
    WritePng(Take(whileRunning, 0, &shot.notes), file);
    shot.files.push_back(file);
    return shot;
  }
  for (size_t i = 0; i < windows_.size(); ++i) {
    std::string name = base::FoldedCase(windows_[i].name);
    if (name.empty()) name = "window";
    std::filesystem::path each = file;
    // shot.png with Window00 becomes shot-window00.png, an unnamed window shot-window.png; notes
    // of all windows gather in one Shot.
    each.replace_filename(file.stem().string() + "-" + name + file.extension().string());
    WritePng(Take(whileRunning, i, &shot.notes), each);
    shot.files.push_back(each);
  }
  return shot;
}

void Pictures::WriteFrame(const std::filesystem::path& folder) {
  // Incremented first, so the first frame is frame-00001.png.
  ++frames_;
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", frames_);
  // Take(true) leaves out gauges not yet loaded; its notes are not kept.
  WritePng(Take(true), folder / name);
}

bool Pictures::IsFrameFile(const std::string& name) {
  // frame-00001.png, and past 99,999 frames more digits.
  constexpr std::string_view kStart = "frame-", kEnd = ".png";
  // At least five digits are needed, so frame-1.png is not a frame file.
  if (name.size() < kStart.size() + 5 + kEnd.size() || !name.starts_with(kStart) ||
      !name.ends_with(kEnd)) {
    return false;
  }
  const std::string_view digits =
      std::string_view(name).substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace bench
