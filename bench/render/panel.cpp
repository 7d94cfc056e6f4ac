/*
 * Reads panel layout files into windows of gauges and draws each window as one picture.
 * ParsePanelFile walks the text line by line, keeping the current section and a pointer to the
 * window being filled, and checks sizes and places against kLargestPanel. ReadPanelFile and
 * ReadPanelLayout add file reading and the checks that follow it. A layout comes from
 * ChooseWindow, from the single-window readers or from DefaultLayout, which builds one from the
 * host's loaded gauges. PlacePanel turns a layout into positions and sizes from each gauge's root
 * bitmap, and RenderPanel lays the resized gauges, or placeholders, over the background in layout
 * order.
 */
#include "bench/render/panel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "base/no_case.h"
#include "bench/io/files.h"

namespace bench {

namespace {

// Strips spaces, tabs and the CR of a CR LF line end from both ends; an all-space string gives "".
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> fields;
  std::stringstream in(s);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(Trim(field));
  // getline yields nothing for the text after a final comma, so "400,300," would read as two
  // fields; the empty third one is added here so the field-count checks still refuse it.
  if (!s.empty() && s.back() == ',') fields.emplace_back();
  return fields;
}

// A whole decimal number; false for anything else.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  // from_chars takes no leading plus, so one is stepped over; an out-of-range value fails with an
  // error code, and requiring ptr == end refuses trailing text such as "10px" or "1 0".
  const auto result = std::from_chars(s.data() + (s[0] == '+' ? 1 : 0), end, out);
  return result.ec == std::errc() && result.ptr == end;
}

// Cuts a comment (";" or "//") from a line.
std::string Uncomment(const std::string& line) {
  size_t cut = line.find(';');
  const size_t slashes = line.find("//");
  // npos is the largest size_t, so min keeps whichever marker comes first; the cut applies
  // anywhere in the line, values included.
  if (slashes != std::string::npos) cut = std::min(cut, slashes);
  return cut == std::string::npos ? line : line.substr(0, cut);
}

}  // namespace

namespace {

// "window00" (folded): the number of a window section, or -1.
int WindowNumber(std::string_view folded) {
  // "window" alone has no number; "window titles" fails the digit test below.
  if (!folded.starts_with("window") || folded.size() == 6) return -1;
  int number = 0;
  for (char c : folded.substr(6)) {
    // Stopping once the number passes 9999 keeps it to five digits, so number * 10 cannot overflow
    // an int; "window07" gives 7 and "windowx" gives -1.
    if (!std::isdigit(static_cast<unsigned char>(c)) || number > 9999) return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

PanelFile ParsePanelFile(std::string_view text, const std::string& file) {
  PanelFile panel;
  panel.file = file;
  // A byte-order mark that an editor put first is not part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  enum class Section { kWindow, kTitles, kOther };
  Section section = Section::kWindow;
  PanelLayout* window = nullptr;  // the window whose section is being read
  std::vector<std::pair<std::string, std::string>> titles;  // folded section name, title
  int number = 0;
  // `<=` lets text without a final newline still yield its last line; text ending in "\n" yields
  // one extra empty line, which is skipped. `number` counts from 1, as editors number lines.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string raw(text.substr(pos, end - pos));
    // When end is text.size(), pos moves past it and the loop ends.
    pos = end + 1;
    ++number;
    const std::string where = file + ":" + std::to_string(number) + ": ";
    const std::string line = Trim(Uncomment(raw));
    if (line.empty()) continue;
    if (line.front() == '[') {
      // A lone "[" also fails here, since its last character is '['.
      if (line.back() != ']') throw RenderError(where + "a section name must end with ]");
      const std::string name = Trim(line.substr(1, line.size() - 2));
      const std::string folded = base::FoldedCase(name);
      if (folded == "window titles") {
        section = Section::kTitles;
      } else if (WindowNumber(folded) >= 0) {
        section = Section::kWindow;
        // Section names clash in any case: [window00] after [Window00] is an error, while
        // [Window0] and [Window00] are different names with the same number.
        for (const PanelLayout& other : panel.windows) {
          if (base::SameNoCase(other.name, name)) {
            throw RenderError(where + "[" + name + "] again: the window was begun at line " +
                              std::to_string(other.line));
          }
        }
        PanelLayout next;
        next.file = file;
        next.name = name;
        next.line = number;
        panel.windows.push_back(next);
        // `window` points into panel.windows; a push_back may move the vector's elements, so the
        // pointer is set again right after each push_back that adds a window.
        window = &panel.windows.back();
      } else {
        section = Section::kOther;  // the simulator's: views, virtual cockpits, colours
      }
      continue;
    }
    // Lines of other sections are skipped whole, even ones without "=", until the next window or
    // titles section.
    if (section == Section::kOther) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      throw RenderError(where + "expected KEY=VALUE, such as gauge00=levelset, 10, 20");
    }
    const std::string key = base::FoldedCase(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    if (section == Section::kTitles) {
      // Titles are kept by folded section name and matched only after the whole file is read, so
      // [Window Titles] may come before or after the windows it names; a repeated name's later
      // title wins.
      titles.emplace_back(key, value);
      continue;
    }
    if (window == nullptr) {
      // Lines before any section: a window of their own.
      PanelLayout first;
      first.file = file;
      first.line = number;
      panel.windows.push_back(first);
      window = &panel.windows.back();
    }
    PanelLayout& layout = *window;
    const std::vector<std::string> fields = SplitCommas(value);
    // Reads field i as a whole number within [minimum, maximum]; a missing field and a non-number
    // get the same message, the latter quoting the field.
    auto number_at = [&](size_t i, const char* what, int minimum, int maximum) {
      int n = 0;
      if (i >= fields.size() || !ParseInt(fields[i], n)) {
        throw RenderError(where + key + ": " + what + " must be a whole number" +
                          (i < fields.size() ? ", not \"" + fields[i] + "\"" : ""));
      }
      if (n < minimum) {
        throw RenderError(where + key + ": " + what + " must be at least " +
                          std::to_string(minimum) + ", not " + fields[i]);
      }
      if (n > maximum) {
        throw RenderError(where + key + ": " + what + " must be at most " +
                          std::to_string(maximum) + ", not " + fields[i] +
                          " (no panel window is larger than " + std::to_string(kLargestPanel) +
                          " pixels a side)");
      }
      return n;
    };
    // Both are pixels despite the key's name, each 1 to kLargestPanel.
    if (key == "size_mm") {
      if (fields.size() != 2) throw RenderError(where + "size_mm takes a width and a height");
      layout.width = number_at(0, "the width", 1, kLargestPanel);
      layout.height = number_at(1, "the height", 1, kLargestPanel);
    } else if (key == "background_color") {
      if (fields.size() != 3) throw RenderError(where + "background_color takes red, green, blue");
      // No upper bound here, so the 255 test below gives its own message; a negative part still
      // fails number_at's minimum of 0.
      constexpr int kAny = std::numeric_limits<int>::max();
      const int r = number_at(0, "red", 0, kAny), g = number_at(1, "green", 0, kAny),
                b = number_at(2, "blue", 0, kAny);
      if (r > 255 || g > 255 || b > 255) {
        throw RenderError(where + "background_color: each part must be 0 to 255");
      }
      // The panel's colour is always opaque.
      layout.background = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                           static_cast<uint8_t>(b), 255};
    } else if (key.starts_with("gauge") && key.size() > 5 &&
               std::all_of(key.begin() + 5, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      if (fields.size() < 3 || fields.size() > 5) {
        throw RenderError(where + key + ": expected MODULE[!GAUGE], X, Y[, WIDTH[, HEIGHT]]");
      }
      PanelGauge gauge;
      gauge.line = number;
      const size_t bang = fields[0].find('!');
      // Without "!", substr(0, npos) takes the whole field as the module; with several "!", the
      // name is everything after the first.
      gauge.module = Trim(fields[0].substr(0, bang));
      if (bang != std::string::npos) gauge.gaugeName = Trim(fields[0].substr(bang + 1));
      if (gauge.module.empty()) throw RenderError(where + key + ": names no module");
      // Places may be negative, up to kLargestPanel either way; an omitted width or height stays 0
      // (natural size or kept shape), while a written 0 is refused.
      gauge.x = number_at(1, "x", -kLargestPanel, kLargestPanel);
      gauge.y = number_at(2, "y", -kLargestPanel, kLargestPanel);
      if (fields.size() > 3) gauge.width = number_at(3, "the width", 1, kLargestPanel);
      if (fields.size() > 4) gauge.height = number_at(4, "the height", 1, kLargestPanel);
      layout.gauges.push_back(gauge);
    }
    // Any other key of a panel configuration is the simulator's, not ours.
  }
  for (PanelLayout& layout : panel.windows) {
    for (const auto& [name, title] : titles) {
      if (name == base::FoldedCase(layout.name)) layout.title = title;
    }
  }
  return panel;
}

PanelFile ReadPanelFile(const std::filesystem::path& file) {
  std::string text;
  try {
    text = io::ReadFile(file);
  } catch (const io::FileError& error) {
    throw RenderError(std::string("the panel layout: ") + error.what());
  }
  PanelFile panel = ParsePanelFile(text, file.string());
  // A file with no window, or whose windows hold no gauge, is refused here though ParsePanelFile
  // accepts it.
  if (std::none_of(panel.windows.begin(), panel.windows.end(),
                   [](const PanelLayout& window) { return !window.gauges.empty(); })) {
    throw RenderError(file.string() + ": the layout places no gauge");
  }
  return panel;
}

namespace {

std::string WindowList(const PanelFile& panel) {
  std::string list;
  for (const PanelLayout& window : panel.windows) {
    if (!list.empty()) list += ", ";
    list += window.name.empty() ? "(the lines before any section)" : window.name;
    if (!window.title.empty()) list += " (" + window.title + ")";
  }
  return list;
}

}  // namespace

// The reference points into panel.windows and is valid only while `panel` lives.
const PanelLayout& ChooseWindow(const PanelFile& panel, std::string_view which) {
  const std::string folded = base::FoldedCase(Trim(which));
  int wanted = -1;
  if (!folded.empty() && std::all_of(folded.begin(), folded.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }) && folded.size() < 6) {
    wanted = std::stoi(folded);
  }
  // A section's name first, then its number, then a title.
  for (const PanelLayout& window : panel.windows) {
    if (base::FoldedCase(window.name) == folded) return window;
  }
  for (const PanelLayout& window : panel.windows) {
    // Numbers are compared, not text, so "1" finds Window01 or Window1, whichever comes first in
    // the file.
    if (wanted >= 0 && WindowNumber(base::FoldedCase(window.name)) == wanted) return window;
  }
  for (const PanelLayout& window : panel.windows) {
    if (!window.title.empty() && base::FoldedCase(window.title) == folded) return window;
  }
  throw RenderError(panel.file + " has no window " + std::string(which) + "; its windows: " +
                    WindowList(panel));
}

PanelLayout ParsePanelLayout(const std::string& text, const std::string& file) {
  PanelFile panel = ParsePanelFile(text, file);
  if (panel.windows.size() > 1) {
    throw RenderError(file + " has " + std::to_string(panel.windows.size()) +
                      " windows; choose one: " + WindowList(panel));
  }
  // No window at all gives a layout with no gauges rather than an error.
  if (panel.windows.empty()) {
    PanelLayout none;
    none.file = file;
    return none;
  }
  return panel.windows.front();
}

PanelLayout ReadPanelLayout(const std::filesystem::path& file) {
  PanelFile panel = ReadPanelFile(file);
  if (panel.windows.size() > 1) {
    throw RenderError(file.string() + " has " + std::to_string(panel.windows.size()) +
                      " windows; choose one: " + WindowList(panel));
  }
  // ReadPanelFile has refused a file that places no gauge, so there is at least one window and
  // front() is valid.
  return panel.windows.front();
}

PanelLayout DefaultLayout(const Host& host) {
  PanelLayout layout;
  layout.file = "(every loaded gauge)";
  // Each entry's x is ignored; PlacePanel lines the gauges up from x = 10, 10 pixels apart.
  layout.sideBySide = true;
  for (const auto& gauge : host.gauges()) {
    PanelGauge placed;
    // gauge->name is what PlacePanel matches entry.module against, so each gauge finds itself;
    // width and height stay 0 for natural size.
    placed.module = gauge->name;
    placed.y = 10;
    layout.gauges.push_back(placed);
  }
  return layout;
}

namespace {

// Where a gauge that is not loaded stands: a frame of its size, crossed.
Image Placeholder(int width, int height) {
  const Rgba fill{128, 128, 128, 96}, line{224, 224, 224, 255};
  Image box(width, height, fill);
  for (int x = 0; x < width; ++x) {
    box.Set(x, 0, line);
    box.Set(x, height - 1, line);
    // Each diagonal steps y by height/width per column, the product taken in 64 bits; for 64 x 32,
    // x = 32 gives y = 16, so the lines run corner to corner. Width must be at least 1.
    box.Set(x, static_cast<int>(static_cast<int64_t>(x) * height / width), line);
    box.Set(x, height - 1 - static_cast<int>(static_cast<int64_t>(x) * height / width), line);
  }
  for (int y = 0; y < height; ++y) {
    box.Set(0, y, line);
    box.Set(width - 1, y, line);
  }
  return box;
}

}  // namespace

PanelPlacement PlacePanel(const Host& host, Renderer& renderer, const PanelLayout& layout,
                          bool skipMissing, std::vector<std::string>* notes) {
  PanelPlacement panel;
  panel.background = layout.background;
  // Advances by each placed width plus 10 whether or not sideBySide is set, but is read only when
  // it is.
  int nextX = 10;
  for (const PanelGauge& entry : layout.gauges) {
    const std::string where = layout.file + ":" + std::to_string(entry.line) + ": ";
    const Gauge* gauge = nullptr;
    for (const auto& loaded : host.gauges()) {
      // No break: with several loaded gauges of one name, the last is used.
      if (loaded->name == entry.module) gauge = loaded.get();
    }
    const int x = layout.sideBySide ? nextX : entry.x;
    if (gauge == nullptr) {
      // A skipped gauge takes no room, since nextX does not advance.
      if (skipMissing) continue;
      // A gauge of another module, or one the run did not load: its place.
      const int width = entry.width != 0 ? entry.width : 64;
      // Default 64 x 64; a width alone gives a square.
      const int height = entry.height != 0 ? entry.height : width;
      panel.gauges.push_back({nullptr, x, entry.y, width, height, width, height});
      nextX += width + 10;
      if (notes != nullptr) {
        notes->push_back(where + entry.module +
                         (entry.gaugeName.empty() ? "" : "!" + entry.gaugeName) +
                         " is not loaded: drawn as a placeholder, " + std::to_string(width) +
                         " x " + std::to_string(height) + " at " + std::to_string(x) + ", " +
                         std::to_string(entry.y));
      }
      continue;
    }
    // The name after "!" must equal the module's gauge name exactly, case included.
    if (!entry.gaugeName.empty() && entry.gaugeName != gauge->header->name) {
      throw RenderError(where + "the module " + entry.module + " holds no gauge named \"" +
                        entry.gaugeName + "\"; its gauge is \"" + gauge->header->name + "\"");
    }
    // The natural size is that of the root element's bitmap.
    const Image& face = renderer.Bitmaps(*gauge).Get(gauge->root->header.resourceId);
    PlacedGauge placed{gauge, x, entry.y, entry.width, entry.height, face.width(), face.height()};
    if (placed.width == 0) {
      placed.width = face.width();
      placed.height = face.height();
    } else if (placed.height == 0) {
      // A width alone keeps the face's shape: a 200 x 100 face at width 105 gives 105 * 100 / 200
      // = 52.5, rounded to 53, and never less than 1.
      placed.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(placed.width) *
                                                               face.height() / face.width())));
    }
    nextX += placed.width + 10;
    panel.gauges.push_back(placed);
  }
  panel.width = layout.width;
  panel.height = layout.height;
  // Only a side left at 0 is computed; an explicit side is kept even where gauges reach past it.
  if (panel.width == 0 || panel.height == 0) {
    int minX = 0, minY = 0, maxX = 1, maxY = 1;
    if (!panel.gauges.empty()) {
      minX = minY = 1 << 30;
      for (const PlacedGauge& p : panel.gauges) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x + p.width);
        maxY = std::max(maxY, p.y + p.height);
      }
    }
    // Right edge plus left margin: gauges at x 10 (width 100) and x 130 (width 151) give maxX 281,
    // minX 10, width 291, a 10-pixel margin each side. A negative minX adds nothing; no gauges
    // give 1 x 1.
    if (panel.width == 0) panel.width = maxX + std::max(0, minX);
    if (panel.height == 0) panel.height = maxY + std::max(0, minY);
  }
  return panel;
}

Image RenderPanel(const Host& host, Renderer& renderer, const PanelLayout& layout,
                  bool skipMissing, std::vector<std::string>* notes) {
  const PanelPlacement placement = PlacePanel(host, renderer, layout, skipMissing, notes);
  Image panel(placement.width, placement.height, placement.background);
  for (const PlacedGauge& p : placement.gauges) {
    if (p.gauge == nullptr) {
      panel.Over(Placeholder(p.width, p.height), p.x, p.y);
    } else {
      // Each gauge is drawn at its own size and then resized to its placed size; later gauges lie
      // over earlier ones.
      panel.Over(Resize(renderer.Render(*p.gauge), p.width, p.height), p.x, p.y);
    }
  }
  return panel;
}

}  // namespace bench
