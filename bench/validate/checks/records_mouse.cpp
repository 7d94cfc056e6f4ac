// The mouse list handed over at install.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"

namespace bench::validate {

namespace {

// Loads and installs, then reads the mouse list that the module handed back at install. Each
// record is checked by its place: the first is the parent, the last two are the end-of-parent and
// end records, and the rest are click areas.
void Run(CheckEnv& env) {
  CheckLog& report = *env.report;
  Harness session(env);
  session.Step("load");
  if (!session.Load()) return;
  session.Step("install");
  session.Install(0);
  if (session.failed()) return;
  MouseRect* first = session.mouseList();
  if (first == nullptr) {
    report.Fail("install handed the host no mouse list");
    return;
  }
  // ReadMouseList follows the list from its first record; an error means the list could not be
  // followed.
  MouseList list = session.gauge()->reader.ReadMouseList(first);
  if (!list.error.empty()) {
    report.Fail(list.error);
    return;
  }

  // A parent or closing record must be entirely empty: a zero box, cursor -1, no flags and no
  // handler.
  auto closing = [&](const MouseRect& record, const std::string& what) {
    if (record.x != 0 || record.y != 0 || record.width != 0 || record.height != 0) {
      report.Fail(what + " has the box (" + std::to_string(record.x) + ", " +
                  std::to_string(record.y) + ", " + std::to_string(record.width) + " x " +
                  std::to_string(record.height) + "), not an empty one");
    }
    if (record.cursor != -1) {
      report.Fail(what + " has cursor " + std::to_string(record.cursor) + ", not -1");
    }
    if (record.mouseFlags != 0) report.Fail(what + " has mouse flags " + base::Hex(record.mouseFlags));
    if (record.handler != nullptr) report.Fail(what + " names a handler");
  };
  auto reserved = [&](const MouseRect& record, const std::string& what) {
    if (record.reserved24 != 0 || record.reserved32 != 0 || record.reserved40 != 0) {
      report.Fail(what + ": its reserved fields are not 0");
    }
  };

  const size_t last = list.records.size() - 1;  // the end record
  for (size_t i = 0; i <= last; ++i) {
    const MouseRect& record = *list.records[i];
    // Labels each record by its position. With five records (a parent, two areas and two closing
    // records), index 0 is the parent, indices 1 and 2 are areas, index 3 is the end-of-parent
    // record and index 4 is the end record.
    const std::string what = i == 0          ? std::string("the parent record")
                             : i == last     ? std::string("the end record")
                             : i == last - 1 ? std::string("the end-of-parent record")
                                             : DescribeArea(record, i);
    reserved(record, what);
    // Any record that is not of the area kind gets the closing checks, whatever its position. A
    // record of the area kind is checked as an area even when it sits in a closing position.
    if (record.kind != kMouseArea) {
      closing(record, what);
      continue;
    }
    if (!session.gauge()->reader.HoldsCode(reinterpret_cast<const void*>(record.handler))) {
      report.Fail(what + ": its handler (" +
                  base::Address(reinterpret_cast<const void*>(record.handler)) +
                  ") is not in the module's code");
    }
    if (record.width <= 0 || record.height <= 0) {
      report.Fail(what + " has no pixels: a click can never reach it");
    }
    // Any non-negative cursor is accepted for an area.
    if (record.cursor < 0) {
      report.Fail(what + " has cursor " + std::to_string(record.cursor) +
                  "; -1 belongs to the parent and closing records");
    }
  }

  session.Step("kill");
  session.Kill();
}

const CheckRegistration registration{{"records.mouse", kLevelLoad,
       "the mouse list handed over at install: a parent record, click areas with handlers "
       "in the code and boxes of positive size, an end-of-parent and an end record, empty "
       "boxes, cursor -1, no flags and no handler on the parent and closing records, "
       "reserved fields 0",
       &Run, 60}};

}  // namespace

}  // namespace bench::validate
