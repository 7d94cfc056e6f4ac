// The renderer on small trees of its own, and the readers of bitmaps and
// panel layouts on good and broken input.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cmath>
#include <numbers>

#include "art/bitmap_blob.h"
#include "bench/render/bitmap_source.h"
#include "bench/render/panel.h"
#include "bench/render/renderer.h"

namespace bench {
namespace {

using Pixels = std::vector<std::vector<Rgba>>;

// A bitmap file of `width` x `height` pixels whose colour `paint` gives.
template <typename Paint>
std::vector<uint8_t> Bmp(int width, int height, Paint paint) {
  // Pixels go in row by row from the top, three bytes each, which is the layout
  // stbi_write_bmp_to_func takes for a 3-component image.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = paint(x, y);
      // Alpha is dropped because the file is 24-bit, so a transparent pixel can only be written as
      // black (0, 0, 0), the colour the renderer treats as see-through; the tests' Rgba{} pixels
      // rely on that.
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  std::vector<uint8_t> file;
  // Each callback appends the chunk it is given to `file`, passed as the context pointer, so the
  // whole BMP ends up in memory.
  stbi_write_bmp_to_func(
      [](void* out, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(out);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &file, width, height, 3, rgb.data());
  return file;
}

// Every pixel is `c`; a black `c` would make the whole bitmap see-through.
std::vector<uint8_t> Solid(int width, int height, Rgba c) {
  return Bmp(width, height, [c](int, int) { return c; });
}

// kClear is what the picture holds where no drawn bitmap is opaque, as the root's see-through
// column shows at (0, 0).
constexpr Rgba kGrey{81, 81, 81, 255};
constexpr Rgba kRed{200, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

// Value-initialising the header leaves the offsets at zero, so the element's top-left corner lands
// on (x, y).
ElementHeader Header(ElementKind kind, int32_t resource, int32_t x, int32_t y) {
  ElementHeader h{};
  h.kind = kind;
  h.resourceId = resource;
  h.positionX = x;
  h.positionY = y;
  return h;
}

// A gauge of a root and the children given, as the host holds it.
struct TestGauge {
  // Element 0 is the root's header and the children follow in the order given, so a test's first
  // child is element 1. gauge.root and gauge.elements point into this object, so a TestGauge must
  // stay where it was built: a copy would still point at the original's root.
  StaticElement root{};
  Gauge gauge;
  explicit TestGauge(std::vector<ElementHeader*> children) {
    // Bitmap 4096 is the face every test supplies, and its size becomes the picture's size.
    root.header = Header(kStaticElement, 4096, 0, 0);
    gauge.name = "test";
    gauge.root = &root;
    gauge.elements.push_back(&root.header);
    for (ElementHeader* child : children) gauge.elements.push_back(child);
    // There is one value per element, default-constructed and not marked evaluated until Value
    // sets it.
    gauge.values.assign(gauge.elements.size(), ElementValue{});
  }
  // Sets both value slots of `element` (x, and y for a moving element) and marks them evaluated.
  void Value(size_t element, double x, double y = 0.0) {
    gauge.values[element].value[0] = x;
    gauge.values[element].value[1] = y;
    gauge.values[element].evaluated = true;
  }
};

// A fresh GaugeBitmaps over in-memory files is built for each picture, so no module library is
// opened and nothing decoded for one draw carries over to the next. `files` is taken by value
// because it is moved into MemoryBitmaps.
Image Draw(const TestGauge& test, std::map<int, std::vector<uint8_t>> files) {
  GaugeBitmaps bitmaps(std::make_unique<MemoryBitmaps>(std::move(files)), "test");
  return Renderer::Render(test.gauge, bitmaps);
}

TEST(Renderer, SeeThroughHiddenAndIconImages) {
  // The icon's images are bitmaps 8192, 8195 and 8198 (number + 3k for k = 0, 1, 2), drawn with
  // their top-left at (2, 1).
  IconElement icon{};
  icon.header = Header(kIconElement, 8192, 2, 1);
  icon.imageCount = 3;
  IconElement hidden{};
  hidden.header = Header(kIconElement, 12288, 0, 0);
  // The flags include the ImageHidden bit, which the end of the test clears to show this icon
  // again.
  hidden.header.imageFlags = 0x40000006;
  hidden.imageCount = 1;
  TestGauge test({&icon.header, &hidden.header});
  // The root's own see-through colour is transparent too: its left column.
  std::map<int, std::vector<uint8_t>> files{
      {4096, Bmp(6, 4, [](int x, int) { return x == 0 ? Rgba{} : kGrey; })},
      {8192, Solid(2, 2, Rgba{10, 0, 0, 255})},
      {8195, Bmp(2, 2, [](int x, int) { return x == 0 ? Rgba{20, 0, 0, 255} : Rgba{}; })},
      {8198, Solid(2, 2, Rgba{30, 0, 0, 255})},
      {12288, Solid(6, 4, kRed)},
  };
  struct Case {
    double value;
    uint8_t left, right;  // red of (2, 1) and (3, 1)
  };
  // Traced: 1.9 truncates to k = 1, bitmap 8195, whose black right column is see-through and lets
  // the grey face show at (3, 1). 7.0 is held at the last image, k = 2, -3.0 at k = 0, and NaN
  // truncates to 0.
  for (const Case c : {Case{0.0, 10, 10}, Case{1.9, 20, 81}, Case{2.0, 30, 30}, Case{7.0, 30, 30},
                       Case{-3.0, 10, 10}, Case{std::nan(""), 10, 10}}) {
    // Element 1 is the first icon; the root is element 0.
    test.Value(1, c.value);
    const Image picture = Draw(test, files);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(picture.at(0, 0), kClear);
    EXPECT_EQ(picture.at(1, 0), kGrey);  // the hidden full-size icon is not drawn
    EXPECT_EQ(picture.at(2, 1).r, c.left);
    EXPECT_EQ(picture.at(3, 1).r, c.right);
  }
  // Shown again, it covers everything but the root's transparent column.
  hidden.header.imageFlags &= ~ImageHidden;
  // The red icon is the last child, so it is drawn over the first one, and (3, 1) is red whatever
  // the first icon shows.
  EXPECT_EQ(Draw(test, files).at(3, 1), kRed);
}

TEST(Renderer, NeedlePointsAtTheTablePointOfItsValue) {
  // A needle 40 pixels long, pivot at its left end, turning about (50, 50).
  NeedlePoint table[4] = {{50, 10, 0.0, {}}, {90, 50, 10.0, {}}, {50, 90, 30.0, {}},
                          {10, 50, 60.0, {}}};
  // Table values 0, 10, 30 and 60 lie up, right, down and left of the pivot: 0, 90, 180 and 270
  // degrees clockwise from 12 o'clock.
  NeedleElement needle{};
  needle.header = Header(kNeedleElement, 8192, 50, 50);
  needle.header.offsetX = 0;
  // The offset (0, 2) is the middle row of the bitmap's left end, so that pixel is the pivot
  // placed at (50, 50).
  needle.header.offsetY = 2;
  needle.table = table;
  needle.tableCount = 4;
  TestGauge test({&needle.header});
  // The needle bitmap has white rows 1 to 3 on black, so it draws as a 3-pixel-wide bar and the
  // rest is see-through.
  const std::map<int, std::vector<uint8_t>> files{
      {4096, Solid(101, 101, kGrey)},
      {8192, Bmp(41, 5, [](int, int y) { return y >= 1 && y <= 3 ? kWhite : Rgba{}; })},
  };
  // Draws afresh for each probe and reads the pixel 35 pixels from the pivot in the given
  // direction; 35 lies within the 40-pixel needle.
  auto tip = [&](double degrees) {  // 35 pixels out, clockwise from 12 o'clock
    const double a = degrees * std::numbers::pi / 180.0;
    return Draw(test, files).at(static_cast<int>(std::lround(50 + 35 * std::sin(a))),
                                static_cast<int>(std::lround(50 - 35 * std::cos(a))));
  };
  struct Case {
    double value, degrees;
  };
  // Between entries the angle is interpolated. 5.0 is half way from 0 to 10, so half way from up
  // to right: 45 degrees. 45.0 is half way from 30 (down) to 60 (left): 225 degrees. -5.0 and NaN
  // hold at the first entry, 100.0 at the last.
  for (const Case c : {Case{0.0, 0}, Case{10.0, 90}, Case{30.0, 180}, Case{60.0, 270},
                       Case{5.0, 45}, Case{20.0, 135}, Case{45.0, 225},
                       Case{-5.0, 0}, Case{100.0, 270}, Case{std::nan(""), 0}}) {
    SCOPED_TRACE(c.value);
    test.Value(1, c.value);
    EXPECT_EQ(tip(c.degrees), kWhite);
    // Twenty degrees off, the probe is about 12 pixels (35 sin 20°) from the needle's centre line,
    // well outside its 3-pixel width.
    EXPECT_EQ(tip(c.degrees + 20), kGrey);
    EXPECT_EQ(tip(c.degrees - 20), kGrey);
  }
  // Without a table the needle stands as drawn: pointing right.
  needle.table = nullptr;
  needle.tableCount = 0;
  test.Value(1, 30.0);
  EXPECT_EQ(tip(90), kWhite);
  EXPECT_EQ(tip(180), kGrey);
}

TEST(Renderer, MovingElementTravelsBehindItsWindow) {
  // A strip of five bands of 4 rows, seen through a 3 x 4 window at (2, 3).
  MovingElement strip{};
  // The strip's top-left corner, and so the window's, sits at (2, 3).
  strip.header = Header(kMovingElement, 8192, 2, 3);
  // Equal x limits keep the strip from moving sideways, so the case with x = 1.0 still depends
  // only on y.
  strip.xMinimum = strip.xMaximum = 0.0;
  strip.yMinimum = 0.0;
  strip.yMaximum = 4.0;
  TestGauge test({&strip.header});
  // The strip is 3 x 20, with red 10 for rows 0-3, 20 for rows 4-7 and so on up to 50. The window
  // (8195) is 3 x 4 and opaque everywhere, and its own colour is never drawn.
  std::map<int, std::vector<uint8_t>> files{
      {4096, Solid(8, 10, kGrey)},
      {8192, Bmp(3, 20, [](int, int y) { return Rgba{static_cast<uint8_t>(10 * (y / 4 + 1)), 0, 0, 255}; })},
      {8195, Solid(3, 4, Rgba{1, 1, 1, 255})},
  };
  struct Case {
    double x, y;
    uint8_t band;
  };
  // The strip can travel 20 - 4 = 16 rows over y 0 to 4. y = 1 gives 4 rows, band 20; y = 4 and
  // beyond give 16, band 50; y = 2.5 gives 10, showing rows 10-13, which straddle bands 30 and 40.
  // Band 0 stands for that straddle.
  for (const Case c : {Case{0, 0, 10}, Case{1.0, 1, 20}, Case{0, 4, 50}, Case{0, 9, 50},
                       Case{0, -2, 10}, Case{0, std::nan(""), 10}, Case{0, 2.5, 0}}) {
    SCOPED_TRACE(c.y);
    test.Value(1, c.x, c.y);
    const Image picture = Draw(test, files);
    if (c.band != 0) {
      for (int y = 3; y < 7; ++y) EXPECT_EQ(picture.at(2, y).r, c.band);
    } else {  // half way between two bands: both show, 2 rows each
      EXPECT_EQ(picture.at(2, 3).r, 30);
      EXPECT_EQ(picture.at(2, 6).r, 40);
    }
    // Clipped by the window: the face shows round it.
    EXPECT_EQ(picture.at(2, 2), kGrey);
    EXPECT_EQ(picture.at(2, 7), kGrey);
    EXPECT_EQ(picture.at(5, 4), kGrey);
  }
  // Without a window the strip is drawn whole and unmoved.
  files.erase(8195);
  test.Value(1, 0, 4);
  const Image whole = Draw(test, files);
  // (2, 9) is strip row 6, in the second band, so the y value 4 moved nothing.
  EXPECT_EQ(whole.at(2, 3).r, 10);
  EXPECT_EQ(whole.at(2, 9).r, 20);
}

TEST(Renderer, MissingBitmapIsNamed) {
  IconElement icon{};
  icon.header = Header(kIconElement, 8192, 0, 0);
  // With two images, value 1 selects bitmap 8195, which the files below lack.
  icon.imageCount = 2;
  TestGauge test({&icon.header});
  test.Value(1, 1.0);
  try {
    // The error comes from StateOf before any drawing and names the element's index and the image
    // index k as well as the bitmap number.
    Draw(test, {{4096, Solid(2, 2, kGrey)}, {8192, Solid(1, 1, kRed)}});
    FAIL();
  } catch (const RenderError& e) {
    EXPECT_STREQ("module test, element 1 shows image 1, but the module has no bitmap 8195", e.what());
  }
}

// Lays out a bitmap section: the 4-byte magic, the entry count, one 12-byte entry per file
// (number, byte offset from the section's start, size), then the files' bytes in order.
std::vector<uint8_t> Blob(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& files) {
  std::vector<uint8_t> out(art::kBitmapBlobMagic, art::kBitmapBlobMagic + 4);
  auto put = [&](uint32_t v) {
    // Each word is written little-endian, low byte first.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(files.size()));
  // The data begins right after the 8-byte head and the directory: with two files, at byte 32.
  uint32_t offset = 8 + 12 * static_cast<uint32_t>(files.size());
  for (const auto& [number, bytes] : files) {
    put(number);
    put(offset);
    put(static_cast<uint32_t>(bytes.size()));
    offset += static_cast<uint32_t>(bytes.size());
  }
  for (const auto& entry : files) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

TEST(BitmapBlob, ReadsTheDirectoryAndRefusesBrokenOnes) {
  // Its first file lies at bytes 32-34 and the second at byte 35, so the blob is 36 bytes long.
  const auto good = Blob({{4096, {1, 2, 3}}, {8192, {4}}});
  const auto files = ParseBitmapBlob(good, "m.so");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at(4096), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(files.at(8192), (std::vector<uint8_t>{4}));

  auto cut = good;
  cut.resize(good.size() - 1);  // the last file runs past the end
  auto longCount = good;
  // Byte 4 is the low byte of the count, so the directory now claims 200 entries, 2,408 bytes,
  // more than the blob's 36.
  longCount[4] = 200;
  auto twice = Blob({{4096, {1}}, {4096, {2}}});
  auto wrong = good;
  wrong[0] = 'X';
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  for (const Case& c : {
           // Entries are counted from 1 in the messages, and an empty input fails the magic check
           // just as a wrong first byte does.
           Case{cut, "m.so: bitmap entry 2 (number 8192) lies outside the section"},
           Case{longCount, "m.so: its bitmap section lists more bitmaps than it holds"},
           Case{twice, "m.so: bitmap 4096 is listed twice"},
           Case{wrong, "m.so: its bitmap section does not start with GBMP"},
           Case{{}, "m.so: its bitmap section does not start with GBMP"},
       }) {
    try {
      ParseBitmapBlob(c.bytes, "m.so");
      // ADD_FAILURE, unlike FAIL, does not return from the test, so the remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const RenderError& e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

TEST(ElfSection, RefusesFilesThatAreNotElf) {
  // A hundred 'x' bytes lack the ELF magic.
  const std::vector<uint8_t> text(100, 'x');
  EXPECT_THROW(ReadElfSection(text, ".gauge_bitmaps", "x"), RenderError);
  std::vector<uint8_t> header(64, 0);
  header[0] = 0x7f;
  header[1] = 'E';
  header[2] = 'L';
  header[3] = 'F';
  // Bytes 4 and 5 of the ELF identification mark a 64-bit, little-endian file.
  header[4] = 2;
  header[5] = 1;
  // In a 64-bit ELF header, bytes 0x28, 0x3a and 0x3c hold the section-header table's offset,
  // entry size and entry count: here three 64-byte headers from byte 240, in a 64-byte file.
  header[0x28] = 0xf0;  // section headers far past the end
  header[0x3a] = 64;
  header[0x3c] = 3;
  try {
    ReadElfSection(header, ".gauge_bitmaps", "h.so");
    FAIL();
  } catch (const RenderError& e) {
    EXPECT_STREQ("h.so: its section headers lie outside the file", e.what());
  }
}

TEST(PanelLayout, ReadsGaugeLinesAsPanelBuildersWriteThem) {
  // Text after ';' is dropped, and neither a key's case nor the spaces around '=' and commas
  // matter. The gauge name runs from the first '!' to the comma, spaces included. Lines are
  // counted from 1, comment lines among them.
  const PanelLayout layout = ParsePanelLayout(
      "// my panel\n"
      "[Window00]\n"
      "file=panel.bmp\n"
      "size_mm=640, 200 ; pixels\n"
      "background_color=10,20,30\n"
      "gauge00=levelset!KRW TRX82 Altitude Preselector, 10, 120, 105\n"
      "Gauge01 = radalt , -5, 7\n"
      "gauge02=dimmer!6 position panel dimmer - by Quillmo, 1, 2, 60, 50\n",
      "panel.cfg");
  EXPECT_EQ(layout.width, 640);
  EXPECT_EQ(layout.height, 200);
  EXPECT_EQ(layout.background, (Rgba{10, 20, 30, 255}));
  ASSERT_EQ(layout.gauges.size(), 3u);
  const PanelGauge& first = layout.gauges[0];
  // The gauge00 line is the sixth line of the text.
  EXPECT_EQ(first.line, 6);
  EXPECT_EQ(first.module, "levelset");
  EXPECT_EQ(first.gaugeName, "KRW TRX82 Altitude Preselector");
  EXPECT_EQ(first.x, 10);
  EXPECT_EQ(first.y, 120);
  EXPECT_EQ(first.width, 105);
  // A width or height left out reads as 0.
  EXPECT_EQ(first.height, 0);
  EXPECT_EQ(layout.gauges[1].module, "radalt");
  // A line without '!' names only a module.
  EXPECT_EQ(layout.gauges[1].gaugeName, "");
  EXPECT_EQ(layout.gauges[1].x, -5);
  EXPECT_EQ(layout.gauges[1].width, 0);
  EXPECT_EQ(layout.gauges[2].height, 50);
}

TEST(PanelLayout, BadLinesNameFileAndLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c : {
           Case{"levelset, 1, 2", "p.cfg:2: expected KEY=VALUE, such as gauge00=levelset, 10, 20"},
           Case{"gauge00=levelset, 1", "p.cfg:2: gauge00: expected MODULE[!GAUGE], X, Y[, WIDTH[, HEIGHT]]"},
           Case{"gauge00=levelset, 1, 2, 3, 4, 5", "p.cfg:2: gauge00: expected MODULE[!GAUGE], X, Y[, WIDTH[, HEIGHT]]"},
           Case{"gauge00=levelset, one, 2", "p.cfg:2: gauge00: x must be a whole number, not \"one\""},
           Case{"gauge00=levelset, 1, 2, 0", "p.cfg:2: gauge00: the width must be at least 1, not 0"},
           Case{"gauge00=levelset, 1, 2, 10.5", "p.cfg:2: gauge00: the width must be a whole number, not \"10.5\""},
           Case{"gauge00=!name, 1, 2", "p.cfg:2: gauge00: names no module"},
           Case{"size_mm=640", "p.cfg:2: size_mm takes a width and a height"},
           Case{"background_color=1,2,300", "p.cfg:2: background_color: each part must be 0 to 255"},
       }) {
    try {
      ParsePanelLayout(std::string("[Window00]\n") + c.line + "\n", "p.cfg");
      ADD_FAILURE() << c.line;
    } catch (const RenderError& e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

TEST(PanelFile, WindowsAsPanelBuildersWriteThem) {
  // A leading UTF-8 byte-order mark and CRLF line endings are accepted. Titles from [Window
  // Titles] match window sections regardless of case, and the [Views] and [vcockpit01] sections
  // yield no window.
  const PanelFile panel = ParsePanelFile(
      "\xEF\xBB\xBF// exported by a panel editor\r\n"
      "[Window Titles]\r\n"
      "Window00=Main panel\r\n"
      "WINDOW01=Radio stack\r\n"
      "[Window00]\r\n"
      "size_mm=700,340\r\n"
      "gauge00=Cessna!Airspeed, 10, 10, 90, 90\r\n"
      "gauge01=levelset!KRW TRX82 Altitude Preselector, 110, 160, 215\r\n"
      "[Views]\r\n"
      "VIEW_FORWARD_WINDOWS=MAIN_PANEL\r\n"
      "[vcockpit01]\r\n"
      "gauge00=Cessna!Clock, 0, 0, 50, 50\r\n"
      "[window01]\r\n"
      "GAUGE00=radalt, 10, 10 ; the altimeter\r\n",
      "panel.cfg");
  ASSERT_EQ(panel.windows.size(), 2u);
  const PanelLayout& main = panel.windows[0];
  // A window keeps its section name as written, as window01 below does.
  EXPECT_EQ(main.name, "Window00");
  EXPECT_EQ(main.title, "Main panel");
  EXPECT_EQ(main.width, 700);
  ASSERT_EQ(main.gauges.size(), 2u);  // the virtual cockpit's gauge is not the window's
  EXPECT_EQ(main.gauges[0].module, "Cessna");
  EXPECT_EQ(main.gauges[1].line, 8);
  EXPECT_EQ(panel.windows[1].title, "Radio stack");
  ASSERT_EQ(panel.windows[1].gauges.size(), 1u);
  EXPECT_EQ(panel.windows[1].gauges[0].module, "radalt");
  // A window can be chosen by its section name, by its number with or without the leading zero, or
  // by its title.
  for (const char* which : {"window01", "1", "01", "Radio stack"}) {
    EXPECT_EQ(&ChooseWindow(panel, which), &panel.windows[1]) << which;
  }
  try {
    ChooseWindow(panel, "2");
    ADD_FAILURE();
  } catch (const RenderError& e) {
    EXPECT_STREQ(e.what(), "panel.cfg has no window 2; its windows: Window00 (Main panel), window01 (Radio stack)");
  }
  // ParsePanelLayout takes the text of one window only: a second window section, even an empty
  // one, is an error.
  EXPECT_THROW(ParsePanelLayout("[Window00]\ngauge00=radalt, 1, 1\n[Window01]\n", "p.cfg"), RenderError);
}

TEST(PanelFile, SizesAreBoundedAndWindowsNotRepeated) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {
           // Sizes are capped at 4096 a side and positions at -4096. A window section repeated in
           // another case is refused, citing the line where it began.
           Case{"[Window00]\nsize_mm=100000,100000\n",
                "p.cfg:2: size_mm: the width must be at most 4096, not 100000 (no panel window is larger than 4096 pixels a side)"},
           Case{"[Window00]\nsize_mm=640,20000\n", "p.cfg:2: size_mm: the height must be at most 4096, not 20000 (no panel window is larger than 4096 pixels a side)"},
           Case{"[Window00]\ngauge00=levelset, 0, 0, 100000\n", "p.cfg:2: gauge00: the width must be at most 4096, not 100000 (no panel window is larger than 4096 pixels a side)"},
           Case{"[Window00]\ngauge00=levelset, -5000, 0\n", "p.cfg:2: gauge00: x must be at least -4096, not -5000"},
           Case{"[Window00]\n[window00]\n", "p.cfg:2: [window00] again: the window was begun at line 1"},
           Case{"[Window00\n", "p.cfg:1: a section name must end with ]"},
       }) {
    try {
      ParsePanelFile(c.text, "p.cfg");
      ADD_FAILURE() << c.text;
    } catch (const RenderError& e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
  // A picture larger than the bench draws is an error, not an allocation that fails.
  EXPECT_THROW(Image(100000, 100000), RenderError);
}

TEST(PanelFile, AGaugeThatIsNotLoadedStandsAsAPlaceholderOfItsSize) {
  Host host;
  Renderer renderer;
  // The Host has loaded nothing, so Cessna!Airspeed can only be drawn as a placeholder.
  const PanelLayout layout =
      ParsePanelLayout("[Window00]\nsize_mm=100,60\ngauge00=Cessna!Airspeed, 10, 20, 30, 20\n", "p.cfg");
  std::vector<std::string> notes;
  // With `false`, the case where no script runs, the unloaded gauge is drawn and noted, and the
  // note cites the gauge's line.
  const Image panel = RenderPanel(host, renderer, layout, false, &notes);
  EXPECT_EQ(panel.width(), 100);
  EXPECT_EQ(panel.at(5, 5), layout.background);
  // The placeholder spans x 10 to 39 and y 20 to 39 (30 x 20 from (10, 20)), so its corners differ
  // from the background and (41, 41) lies outside it.
  EXPECT_NE(panel.at(10, 20), layout.background);  // its frame
  EXPECT_NE(panel.at(39, 39), layout.background);
  EXPECT_EQ(panel.at(41, 41), layout.background);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "p.cfg:3: Cessna!Airspeed is not loaded: drawn as a placeholder, 30 x 20 at 10, 20");
  // While a script runs, a gauge it has not loaded yet is left out.
  EXPECT_EQ(RenderPanel(host, renderer, layout, true).at(10, 20), layout.background);
}

TEST(Image, ScalesWithAFilterAndKeepsTransparency) {
  // This is a 4 x 4 white image whose left column is fully transparent.
  Image image(4, 4, kWhite);
  for (int y = 0; y < 4; ++y) image.Set(0, y, kClear);
  const Image doubled = Resize(image, 8, 8);
  // Doubled, column 0 stays fully transparent and column 7 fully white, while columns 1 and 2 at
  // the boundary take partial alpha from the filter.
  EXPECT_EQ(doubled.at(0, 3).a, 0);
  EXPECT_EQ(doubled.at(7, 3), kWhite);
  EXPECT_GT(doubled.at(2, 3).a, 0);  // the edge is smooth, not a hard step
  EXPECT_LT(doubled.at(1, 3).a, 255);
}

}  // namespace
}  // namespace bench
