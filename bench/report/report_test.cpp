// The flight recorded for its report, and the page written from it.
#include "bench/report/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "bench/aircraft/commands.h"
#include "bench/flight/key_events.h"
#include "bench/io/files.h"
#include "bench/page/flight_data.h"

namespace bench {
namespace {

const char kFlight[] =
    "extvar ligar\n"
    "place final 8 1500 90\n"
    "aircraft start\n"
    "panel guidepanel levelset radalt dimmer\n"
    "frame 3\n"
    "click guidepanel 73 64\n"  // HDG
    "click dimmer 49 12\n"
    "fly 2\n";

struct Recorded {
  nlohmann::json data;
  std::filesystem::path page;
};

Recorded Record(const std::string& script) {
  BenchContext bench;
  std::ostringstream trace, messages;
  Runner runner(bench, trace, messages, {GAUGE_MODULE_DIR, ".", "test.bench"});
  BenchAircraft aircraft(bench);
  aircraft.AddCommandsTo(runner);
  FlightRecorder recorder(bench, aircraft.model(), std::nullopt);
  EXPECT_EQ(runner.Run(script), 0) << messages.str();
  Recorded r;
  r.page = std::filesystem::path(testing::TempDir()) / "report_test.html";
  ReportInfo info;
  info.title = "</script><!--test.bench";
  info.traceFile = "test.trace";
  WriteReport(r.page, recorder, info);
  r.data = recorder.Json();
  return r;
}

TEST(FlightRecorder, RecordsEveryFrameThePanelsChangesAndTheKeyEvents) {
  const Recorded r = Record(kFlight);
  const nlohmann::json& d = r.data;
  ASSERT_EQ(d["frames"], 3 + 36);
  for (const auto& [name, column] : d["columns"].items()) {
    EXPECT_EQ(column.size(), 39u) << name;
  }
  // The first frame holds every element of the four gauges (the root, and
  // guidepanel's 24 icons among them); later frames only what changed.
  const auto& changes = d["changes"];
  ASSERT_EQ(changes.size() % 7, 0u);
  size_t firstFrame = 0, elements = 0;
  for (const auto& g : d["scene"]["gauges"]) elements += g["elements"].size();
  while (firstFrame < changes.size() && changes[firstFrame] == 0) firstFrame += 7;
  EXPECT_EQ(firstFrame / 7, elements);
  EXPECT_EQ(d["scene"]["gauges"][0]["name"], "guidepanel");
  EXPECT_EQ(d["scene"]["gauges"][0]["elements"].size(), 25u);
  // The HDG annunciator (element 9) lights at the click, before frame 3.
  bool hdgLit = false;
  for (size_t i = firstFrame; i < changes.size(); i += 7) {
    if (changes[i + 1] == 0 && changes[i + 2] == 9 && changes[i + 3] == 0) {
      EXPECT_EQ(changes[i], 3);
      hdgLit = true;
    }
  }
  EXPECT_TRUE(hdgLit);
  // Its event, sent by the click between frames 2 and 3, belongs to frame 3.
  bool sent = false;
  for (const auto& e : d["keyEvents"]) {
    if (e[2] == flight::event::kHeadingOn) {
      EXPECT_EQ(e[0], 3);
      EXPECT_EQ(e[1], "guidepanel");
      sent = true;
    }
  }
  EXPECT_TRUE(sent);
  bool ligar = false;
  for (const auto& v : d["variables"]) ligar |= v[1] == "ligar" && v[3] == "0x55555504";
  EXPECT_TRUE(ligar);
}

TEST(FlightReport, IsOnePageThatFetchesNothing) {
  const Recorded r = Record(kFlight);
  std::ifstream in(r.page, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  EXPECT_NE(page.find("<script id=\"flight-data\" type=\"application/json\">{"), std::string::npos);
  EXPECT_NE(page.find("class GaugePanel"), std::string::npos);
  EXPECT_NE(page.find("Dygraph"), std::string::npos);
  EXPECT_NE(page.find("data:image/png;base64,"), std::string::npos);
  // No element loads anything from anywhere: no src or href but data URIs
  // and the trace's link, no stylesheet or script by address.
  const std::regex loads(R"re(<(script|img|link|iframe|audio|source)[^>]*(src|href)=)re");
  EXPECT_FALSE(std::regex_search(page, loads));
  EXPECT_EQ(page.find("/*data*/"), std::string::npos);
  // The script's name, in the data, cannot close its element.
  EXPECT_EQ(page.find("</script", page.find("flight-data") + 40),
            page.find("</script>\n<script>"))
      << "the data ends only where its element does";
}

TEST(FlightReport, TheLegendsNameTheAnnunciators) {
  const nlohmann::json legends = Legends();
  ASSERT_TRUE(legends.contains("guidepanel"));
  ASSERT_TRUE(legends.contains("radalt"));
  bool hdg = false;
  for (const auto& item : legends["guidepanel"]) hdg |= item[0] == 9 && item[1] == "HDG";
  EXPECT_TRUE(hdg);
}

// A report that cannot be written says which file, and the system's reason.
TEST(FlightReport, ThatCannotBeWrittenSaysWhy) {
  const std::filesystem::path page = std::filesystem::path(testing::TempDir()) / "nodir" / "r.html";
  std::filesystem::remove_all(page.parent_path());
  try {
    WriteReport(page, nlohmann::json::object(), ReportInfo{});
    ADD_FAILURE() << "the report was written into a folder that does not exist";
  } catch (const io::FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write the report " + page.string() + ": No such file or directory");
  }
}

}  // namespace
}  // namespace bench
