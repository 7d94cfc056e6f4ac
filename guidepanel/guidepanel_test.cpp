// The panel loaded in the bench's host: whatever state the modes are in, a
// press never crashes and changes no field of any record but the ImageHidden
// bit of an icon; the sequencer keeps to the same rule, and the panel never
// writes the named variables it owns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/contract/record_copy.h"
#include "bench/host/host.h"

namespace {

using bench::Gauge;
using bench::Host;
using bench::ModuleLibrary;

// Directory the built modules are loaded from; Load joins it with the library file name of
// "guidepanel".
const std::filesystem::path kModules = GAUGE_MODULE_DIR;

// Click areas, in mouse-list order.
enum Button : size_t { kAltSel = 1, kAlt, kNav, kHdg, kAppr, kVs, kIas, kRev, kGa };
// Matches the nine click areas between the parent record and the two end records, so buttons run 1
// to 9.
constexpr size_t kButtonCount = 9;
// Indexed by button number, so entry 0, the parent record's slot, is empty.
const char* const kButtonNames[] = {"", "ALTSL", "ALT", "NAV", "HDG", "APPR",
                                    "VS", "IAS", "REV", "GA"};

// Fed to tokens so that the reading conversions meet their not-a-number and out-of-range cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Owns a bench host with one loaded guidepanel module, plus pointers into the module's storage for
// its three named variables.
class Panel {
 public:
  Panel() { Load(); }

  // The order is required: Install runs AfterInstall, which registers the named variables, so
  // FindVar only finds them after it. The name order fixes cells_ as 0 DHeight_Call, 1 Master_On,
  // 2 Alt_Sel, which the setters and Cells rely on.
  void Load() {
    gauge_ = &host_.Load("guidepanel", kModules / ModuleLibrary::FileName("guidepanel"));
    host_.Install(*gauge_, 0);
    host_.Initialize(*gauge_);
    for (const char* name : {"DHeight_Call", "Master_On", "Alt_Sel"}) {
      cells_.push_back(static_cast<int32_t*>(host_.FindVar(name)->storage));
    }
  }

  // A fresh module: static state as at load.
  void Reload() {
    // Kill runs AfterKill, which unregisters the three names, so the next Install can register
    // them again.
    host_.Kill(*gauge_);
    host_.Unload(*gauge_);
    // The old pointers refer to the unloaded module; without clearing, Load would append after
    // them and indices 0 to 2 would stay stale.
    cells_.clear();
    Load();
  }

  // Button numbers count the mouse list with the parent record at 0, so kAltSel (1) is the first
  // click area.
  void Press(size_t button) { host_.CallArea(*gauge_, button); }
  void Update() { host_.Update(*gauge_); }
  // Host tokens outlive Reload; the panel reads 40 course, 41 glide slope, 44 glide-slope arm, 61
  // speed, 65 vertical speed, 73 altitude and 103 autopilot engaged.
  void Token(int32_t token, double value) { host_.SetToken(token, value); }
  // Writes straight into module storage, as a binder would.
  void DHeightCall(int32_t value) { *cells_[0] = value; }
  void MasterOn(int32_t value) { *cells_[1] = value; }
  void AltSel(int32_t value) { *cells_[2] = value; }
  std::array<int32_t, 3> Cells() const { return {*cells_[0], *cells_[1], *cells_[2]}; }
  bool Hidden(size_t element) const { return gauge_->hidden(element); }

  // The panel's records as the record contract guards them, with only what
  // gauge code may change left out (an icon's ImageHidden bit): every
  // element, the failure list and the mouse list.
  bench::RecordCopy Copy() const {
    // Elements allow the fields their layout marks as gauge-written; failure and mouse records get
    // an empty writer set, so any change to them counts.
    bench::RecordCopy copy;
    // A set, so the one list the 15 failure-bearing icons share is recorded once.
    std::set<const FailureRecord*> failureLists;
    for (size_t i = 0; i < gauge_->elements.size(); ++i) {
      const ElementHeader* element = gauge_->elements[i];
      copy.AddRecord(element, *ElementLayout(element->kind), WriterSet{}.With(FieldWriter::kGauge),
                     bench::DescribeElement(*element, i));
      if (element->failures != nullptr) failureLists.insert(element->failures);
    }
    for (const FailureRecord* list : failureLists) {
      const bench::EndedList<const FailureRecord> records = gauge_->reader.Failures(list);
      // When the list is ended, its terminating {0, 0} record is guarded too.
      for (size_t i = 0; i < records.records.size() + (records.ended ? 1 : 0); ++i) {
        copy.AddRecord(&list[i], kFailureRecordLayout, WriterSet{},
                       "failure record " + std::to_string(i + 1));
      }
    }
    const bench::MouseList mouse = gauge_->reader.ReadMouseList(gauge_->mouseList);
    // Numbered from 0 so that the parent record is record 0 and the click areas match button
    // numbers.
    for (size_t i = 0; i < mouse.records.size(); ++i) {
      copy.AddRecord(mouse.records[i], kMouseRectLayout, WriterSet{}, "mouse record " + std::to_string(i));
    }
    return copy;
  }

  Gauge& gauge() { return *gauge_; }

 private:
  Host host_;
  Gauge* gauge_ = nullptr;
  std::vector<int32_t*> cells_;
};

// Presses `button` and then runs an update, checking after each that only
// ImageHidden bits changed and the named cells are as they were.
void PressAndUpdateKeepsRecords(Panel& panel, size_t button, const std::string& where) {
  // One copy serves both checks, so the update is judged against the records as they were before
  // the press.
  const bench::RecordCopy before = panel.Copy();
  const auto cells = panel.Cells();
  panel.Press(button);
  EXPECT_EQ(before.FirstChange(), std::nullopt) << where << ": press " << kButtonNames[button];
  EXPECT_EQ(panel.Cells(), cells) << where << ": press " << kButtonNames[button];
  panel.Update();
  EXPECT_EQ(before.FirstChange(), std::nullopt) << where << ": update after " << kButtonNames[button];
  EXPECT_EQ(panel.Cells(), cells) << where << ": update after " << kButtonNames[button];
}

TEST(GuidepanelRecords, FaceAndControlsAsLoaded) {
  Panel panel;
  Gauge& gauge = panel.gauge();
  // The root face, the legend overlay at element 1 and 23 icons at elements 2 to 24.
  ASSERT_EQ(gauge.elements.size(), 25u);
  EXPECT_STREQ(gauge.header->name, "KRW Varnell TRX82 Flight Director Panel");
  EXPECT_EQ(gauge.header->defaultSize, 57);
  EXPECT_EQ(gauge.root->header.imageFlags, 0x1u);
  EXPECT_EQ(gauge.elements[1]->imageFlags, 0x5u);
  // Element 3 is the APPR annunciator.
  const FailureRecord* shared = gauge.elements[3]->failures;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared[0].system, 1);
  EXPECT_EQ(shared[0].action, 2);
  EXPECT_EQ(shared[1].system, 0);
  EXPECT_EQ(shared[1].action, 0);
  int withFailures = 0;
  for (size_t i = 2; i < gauge.elements.size(); ++i) {
    const auto& icon = *reinterpret_cast<const IconElement*>(gauge.elements[i]);
    EXPECT_EQ(icon.header.kind, kIconElement) << i;
    EXPECT_EQ(icon.header.imageFlags, 0x40000006u) << i;
    EXPECT_EQ(icon.imageCount, 1) << i;
    EXPECT_EQ(icon.callback, nullptr) << i;
    // Element 12 is the VS button image, the only icon with token 120.
    EXPECT_EQ(icon.source.token, i == 12 ? 120 : 0) << i;
    if (icon.header.failures != nullptr) {
      EXPECT_EQ(icon.header.failures, shared) << i;
      ++withFailures;
    }
  }
  // Fourteen annunciators plus the NAV button image.
  EXPECT_EQ(withFailures, 15);

  ASSERT_EQ(gauge.areas.size(), kButtonCount);
  // In mouse-list order, ALTSL first.
  const std::array<std::array<int32_t, 4>, kButtonCount> boxes = {{
      {100, 79, 34, 21}, {56, 79, 34, 21}, {100, 54, 34, 21}, {56, 54, 34, 21},
      {142, 54, 34, 21}, {142, 81, 34, 21}, {184, 81, 34, 21}, {184, 54, 34, 21},
      {226, 54, 34, 21}}};
  for (size_t i = 0; i < kButtonCount; ++i) {
    const MouseRect& area = *gauge.areas[i];
    EXPECT_EQ((std::array<int32_t, 4>{area.x, area.y, area.width, area.height}), boxes[i]) << i;
    EXPECT_EQ(area.cursor, 5) << i;
    EXPECT_EQ(area.mouseFlags, 0x20000000u) << i;
  }
}

// States the panel can be brought to, each from a fresh module. The
// autopilot reads engaged (token 103 at 1) unless a state says otherwise.
struct ModeState {
  const char* name;
  std::function<void(Panel&)> reach;
};

// Built once, on the first call.
const std::vector<ModeState>& ModeStates() {
  static const std::vector<ModeState> states = {
      {"fresh, no update yet", [](Panel&) {}},
      {"master off, latched", [](Panel& p) { p.Update(); }},
      {"master off, every mode marked",
       [](Panel& p) {
         p.Update();
         for (size_t b = 1; b <= kButtonCount; ++b) p.Press(b);
       }},
      {"master on, nothing selected",
       [](Panel& p) {
         p.MasterOn(1);
         p.Update();
       }},
      {"master on, one mode selected: HDG", [](Panel& p) { p.MasterOn(1); p.Update(); p.Press(kHdg); }},
      {"master on, NAV armed",
       [](Panel& p) {
         p.MasterOn(1);
         // Course 100 is outside ±60, so NavArmStep lights NAV ARM instead of capturing.
         p.Token(40, 100.0);
         p.Update();
         p.Press(kNav);
         p.Update();
       }},
      {"master on, NAV captured",
       [](Panel& p) {
         p.MasterOn(1);
         // Course stays 0, inside ±60, so one update sets navStage to 1 and NavCaptureStep takes
         // it to 2.
         p.Update();
         p.Press(kNav);
         p.Update();
       }},
      {"master on, approach armed",
       [](Panel& p) {
         p.MasterOn(1);
         p.Token(40, 100.0);
         // Course 100 is outside ±30, and a glide slope of -10 is not above -5.
         p.Token(41, -10.0);
         p.Update();
         p.Press(kAppr);
         p.Update();
       }},
      {"master on, localizer captured",
       [](Panel& p) {
         p.MasterOn(1);
         // Course 0 captures the localizer; a glide slope of -10 holds apprStage at 1.
         p.Token(41, -10.0);
         p.Update();
         p.Press(kAppr);
         p.Update();
       }},
      {"master on, glide slope captured with VS, IAS and NAV",
       [](Panel& p) {
         p.MasterOn(1);
         p.Update();
         p.Press(kVs);
         p.Press(kIas);
         p.Press(kAppr);
         // Glide slope 0 is above -5, so this one update arms, captures the localizer and reaches
         // apprStage 2.
         p.Update();
         // With apprStage at 2, NavArmStep neither arms NAV nor releases the approach.
         p.Token(40, 100.0);
         p.Press(kNav);
         p.Update();
       }},
      {"master on, REV", [](Panel& p) { p.MasterOn(1); p.Update(); p.Press(kRev); }},
      {"master on, GA", [](Panel& p) { p.MasterOn(1); p.Update(); p.Press(kGa); }},
      {"master on, ALT and IAS",
       [](Panel& p) {
         p.MasterOn(1);
         p.Update();
         p.Press(kAlt);
         p.Press(kIas);
       }},
      {"master on, ALTSL and VS, ALT ARM lit",
       [](Panel& p) {
         p.MasterOn(1);
         // Altitude token 0 reads 0 ft, outside 4900 to 5100, so the window step lights ALT ARM
         // while ALTSL is on.
         p.AltSel(5000);
         p.Update();
         p.Press(kAltSel);
         p.Press(kVs);
         p.Update();
       }},
      {"decision height with approach and IAS",
       [](Panel& p) {
         p.MasterOn(1);
         p.Token(40, 100.0);
         p.Update();
         p.Press(kAppr);
         p.Press(kIas);
         // With the alert at 1, the restore branch is skipped and DecisionHeightStep runs.
         p.DHeightCall(1);
         p.Update();
       }},
      {"restore repeating with every mode marked",
       [](Panel& p) {
         p.Update();
         for (size_t b = 1; b <= kButtonCount; ++b) p.Press(b);
         p.MasterOn(1);
         // Autopilot at 0 with master on and no alert, so RestoreStep runs at each update.
         p.Token(103, 0.0);
         p.Update();
       }},
      {"master back on, DIS still latched",
       [](Panel& p) {
         // With master 0 and DIS not latched, this update runs MasterOffStep. After master goes
         // back on with the autopilot engaged, neither branch runs and DIS stays latched.
         p.Update();
         p.MasterOn(1);
         p.Update();
       }},
      {"readings not numbers",
       [](Panel& p) {
         p.MasterOn(1);
         // NaN fails every window and capture comparison and the engaged test, and INT32_MAX
         // checks the 64-bit altitude bounds.
         p.AltSel(INT32_MAX);
         for (int32_t t : {73, 65, 61, 40, 41, 44, 103}) p.Token(t, kNaN);
         p.Update();
         p.Press(kAltSel);
         p.Press(kNav);
         p.Update();
       }},
  };
  return states;
}

TEST(GuidepanelButtons, EveryButtonInEveryStateChangesOnlyImageHiddenBits) {
  Panel panel;
  for (const ModeState& state : ModeStates()) {
    for (size_t button = 1; button <= kButtonCount; ++button) {
      panel.Reload();
      // Resets the tokens that earlier states set, since the host keeps them across Reload.
      panel.Token(103, 1.0);
      panel.Token(40, 0.0);
      panel.Token(41, 0.0);
      panel.Token(44, 0.0);
      panel.Token(73, 0.0);
      state.reach(panel);
      PressAndUpdateKeepsRecords(panel, button, state.name);
      // Twice: the release, or the selection after a refusal or release.
      PressAndUpdateKeepsRecords(panel, button, state.name);
    }
  }
}

// A long random walk of presses, updates, master and alert changes and odd
// readings over one loaded panel; replayable from its seed.
TEST(GuidepanelButtons, RandomWalkChangesOnlyImageHiddenBits) {
  // Brackets the strict window edges: -5 for glide slope, ±30 for approach, ±60 for NAV, so -5.0,
  // 30.0 and -60.0 fall outside.
  const std::array<double, 12> readings = {0.0,   -4.9, -5.0, 29.9,  30.0, 59.9,
                                           -60.0, 1.0,  100.0, kNaN, kInf, -1e300};
  const std::array<int32_t, 7> tokens = {73, 65, 61, 40, 41, 44, 103};
  // The extremes drive the ALT ARM bounds past the 32-bit range.
  const std::array<int32_t, 6> altitudes = {0, 500, 50, INT32_MAX, INT32_MIN, -100};
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    Panel panel;
    // Every step is checked against the records as loaded.
    const bench::RecordCopy loaded = panel.Copy();
    // What the test last wrote to each cell; a fresh module starts them at 0.
    int32_t master = 0, alert = 0, selected = 0;
    for (int step = 0; step < 5000; ++step) {
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      // 0 to 8 press a button (9 in 16), 9 to 11 update, and 12 to 15 change master, alert,
      // Alt_Sel or a token.
      const uint32_t action = random() % 16;
      if (action < 9) {
        panel.Press(action + 1);
      } else if (action < 12) {
        panel.Update();
      } else if (action == 12) {
        // 1 appears twice so that master is on more often.
        const std::array<int32_t, 4> masters = {1, 1, 0, 2};  // 2: neither on nor off
        master = masters[random() % masters.size()];
        panel.MasterOn(master);
      } else if (action == 13) {
        alert = static_cast<int32_t>(random() % 2);
        panel.DHeightCall(alert);
      } else if (action == 14) {
        selected = altitudes[random() % altitudes.size()];
        panel.AltSel(selected);
      } else {
        panel.Token(tokens[random() % tokens.size()], readings[random() % readings.size()]);
      }
      ASSERT_EQ(loaded.FirstChange(), std::nullopt) << where;
      ASSERT_EQ(panel.Cells(), (std::array<int32_t, 3>{alert, master, selected})) << where;
      // Element 1 is the legend overlay, which stays shown throughout.
      ASSERT_FALSE(panel.Hidden(1)) << where;
    }
  }
}

}  // namespace
