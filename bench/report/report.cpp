/*
 * Builds the report page from a recording's JSON. It adds the title, the trace link, the legends
 * and, when set, a second flight, then fills the embedded report.html's markers with the embedded
 * styles, the scripts and that data, and writes the single file. The recorder overload only takes
 * the recorder's Json() and passes it on.
 */
#include "bench/report/report.h"

#include <sstream>
#include <stdexcept>

#include "bench/io/files.h"
#include "bench/page/flight_data.h"
#include "bench/page/page_files.h"
#include "bench/page/panel_json.h"

namespace bench {
namespace {

std::string File(std::string_view name) {
  const std::optional<base::EmbeddedFile> file = PageFile(name);
  // A missing page file is a logic_error rather than a runtime_error, so Run::Finish does not
  // catch it as an output failure.
  if (!file) throw std::logic_error("the bench was built without its page file " + std::string(name));
  return std::string(file->text());
}

// Puts `text` where `marker` stands in `page`, once.
void Fill(std::string& page, std::string_view marker, const std::string& text) {
  const size_t at = page.find(marker);
  if (at == std::string::npos) throw std::logic_error("report.html has no " + std::string(marker));
  page.replace(at, marker.size(), text);
}

}  // namespace

void WriteReport(const std::filesystem::path& file, FlightRecorder& recorder,
                 const ReportInfo& info) {
  WriteReport(file, recorder.Json(), info);
}

void WriteReport(const std::filesystem::path& file, nlohmann::json recording,
                 const ReportInfo& info) {
  nlohmann::json& data = recording;
  data["title"] = info.title;
  data["traceFile"] = info.traceFile;
  data["legends"] = Legends();
  // The page finds flightLabel and beside absent, never empty or null.
  if (!info.flightLabel.empty()) data["flightLabel"] = info.flightLabel;
  if (!info.beside.is_null()) data["beside"] = info.beside;

  std::string page = File("report.html");
  Fill(page, "/*style*/", File("dygraph.min.css") + "\n" + File("report.css"));
  Fill(page, "/*script*/", File("dygraph.min.js") + "\n" + File("panel.js") + "\n" + File("report.js"));
  // The data goes in last, so recorded text such as a title cannot be taken for the style or
  // script marker; ScriptSafe keeps a title like "</script>" from closing the data element.
  Fill(page, "/*data*/", ScriptSafe(data));

  io::WriteFile(file, page, "the report");
}

}  // namespace bench
