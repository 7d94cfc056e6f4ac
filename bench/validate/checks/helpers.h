// What several checks share: opening a module to read its records, and
// the stress checks' clicks, values and frames.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/module/module_library.h"
#include "bench/module/module_reader.h"
#include "bench/validate/check.h"
#include "bench/validate/harness.h"

namespace bench::validate {

// The module opened with the platform's loader, its records found step by
// step through the module reader.
struct Opened {
  std::unique_ptr<ModuleLibrary> library;
  ModuleReader reader;
  LinkageRecord* linkage = nullptr;
  ImportEntry* imports = nullptr;
  GaugeHeader* header = nullptr;
  StaticElement* root = nullptr;
  std::vector<ElementHeader*> elements;
};

// Opens the module and follows it down to `depth`; false (after a report)
// when a record on the way cannot be followed.
bool Open(CheckEnv& env, Opened& m, ModuleReader::Depth depth);

// A check of the module's records: opens the module down to `depth` and,
// when it could, runs `body` on what it found.
template <ModuleReader::Depth depth, void (*body)(CheckLog&, Opened&)>
void OnRecords(CheckEnv& env) {
  Opened m;
  if (Open(env, m, depth)) body(*env.report, m);
}

template <size_t N>
bool AllZero(const uint32_t (&words)[N]) {
  for (uint32_t word : words) {
    if (word != 0) return false;
  }
  return true;
}

// Calls the handler of every click area in turn, each a step.
void ClickEveryArea(Harness& session, const std::string& when);

// The stress checks' points, values and frames.
struct Point {
  int32_t x, y;
};
inline constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// The points that matter around an area: its corners and middle, and the
// pixels just outside each edge.
std::vector<Point> PointsAround(const MouseRect& area);
Point InsideOf(Random& random, const MouseRect& area);
// Anywhere: near the face, or far off it, to the ends of the range.
Point Anywhere(Random& random);
// A click at a point, named with the area it falls in.
void ClickAt(Harness& s, const std::string& step, Point p);
// Token values and named-variable values for a frame, named in the step.
std::string NewValues(Harness& s, bool variablesToo);
void RunFrame(Harness& s, const std::string& step, const std::string& values = "");
// Load, install and initialize once to learn the names the gauge binds,
// then start again with them registered or not, as the seed says.
bool Start(Harness& s);
void Finish(Harness& s);

}  // namespace bench::validate
