/*
 * Shared work of the validator's checks. Open loads the module and reads its records, reporting
 * the first one it cannot follow. The point helpers produce click targets inside, around and far
 * outside the click areas. ClickAt, RunFrame and Start name each step before doing it, so a crash
 * is reported in the context of that step. Start and Finish drive the lifecycle in the order load,
 * install, initialize, then kill, unload.
 */
#include "bench/validate/checks/helpers.h"

#include <sstream>

#include "base/format.h"
#include "bench/validate/world_inputs.h"

namespace bench::validate {

bool Open(CheckEnv& env, Opened& m, ModuleReader::Depth depth) {
  CheckLog& report = *env.report;
  std::string why;
  m.library = ModuleLibrary::Open(env.moduleFile, why);
  if (m.library == nullptr) {
    report.Fail("the module cannot be loaded: " + why);
    return false;
  }
  m.reader = ModuleReader(ModuleImage::Of(*m.library));
  if (m.reader.image().empty()) {
    report.Fail("the loader tells nothing about where the module lies in memory");
    return false;
  }
  ModuleRecords records = m.reader.Open(*m.library, depth);
  // The records are copied before the error is checked, so even when Open returns false, m holds
  // whatever was found.
  m.linkage = records.linkage;
  m.imports = records.imports;
  m.header = records.header;
  m.root = records.root;
  m.elements = std::move(records.elements);
  if (!records.error.empty()) {
    report.Fail(records.error);
    return false;
  }
  return true;
}

void ClickEveryArea(Harness& session, const std::string& when) {
  const size_t areas = session.gauge() != nullptr ? session.gauge()->areas.size() : 0;
  // Areas are numbered from 1, and the loop stops at the first failure.
  for (size_t n = 1; n <= areas && !session.failed(); ++n) {
    session.Step(when + ", click area " + std::to_string(n));
    session.CallArea(n);
  }
}

namespace {

int32_t Clamp(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, kMinInt), kMaxInt));
}

std::string PointText(Point p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

}  // namespace

std::vector<Point> PointsAround(const MouseRect& area) {
  // Works in 64 bits so that edges past the int32 range can be clamped: x = kMaxInt - 1 with width
  // 4 gives right = kMaxInt + 2, clamped to kMaxInt.
  const int64_t left = area.x, top = area.y;
  const int64_t right = left + area.width - 1, bottom = top + area.height - 1;
  const int64_t midX = left + area.width / 2, midY = top + area.height / 2;
  std::vector<Point> points;
  // A 3×3 grid of corners, edge middles and centre, then six points just outside: one beyond each
  // edge and two diagonal corners, 15 in all.
  for (int64_t x : {left, midX, right}) {
    for (int64_t y : {top, midY, bottom}) points.push_back({Clamp(x), Clamp(y)});
  }
  for (Point p : {Point{Clamp(left - 1), Clamp(midY)}, Point{Clamp(right + 1), Clamp(midY)},
                  Point{Clamp(midX), Clamp(top - 1)}, Point{Clamp(midX), Clamp(bottom + 1)},
                  Point{Clamp(left - 1), Clamp(top - 1)}, Point{Clamp(right + 1), Clamp(bottom + 1)}}) {
    points.push_back(p);
  }
  return points;
}

Point InsideOf(Random& random, const MouseRect& area) {
  // std::max keeps an area of zero or negative size at its top-left corner, with an offset range
  // of 0 to 0.
  return {Clamp(area.x + Between(random, 0, std::max(area.width, 1) - 1)),
          Clamp(area.y + Between(random, 0, std::max(area.height, 1) - 1))};
}

Point Anywhere(Random& random) {
  // Eight clicks in ten fall near the face, from -20 to 400, and the rest take each coordinate
  // from the range's extremes.
  if (Chance(random, 0.8)) {
    return {static_cast<int32_t>(Between(random, -20, 400)),
            static_cast<int32_t>(Between(random, -20, 400))};
  }
  const int32_t extremes[] = {kMinInt, kMinInt + 1, -1, 0, kMaxInt - 1, kMaxInt};
  return {extremes[Between(random, 0, 5)], extremes[Between(random, 0, 5)]};
}


void ClickAt(Harness& s, const std::string& step, Point p) {
  std::string where = "outside every area";
  if (Gauge* gauge = s.gauge()) {
    for (size_t i = 0; i < gauge->areas.size(); ++i) {
      const MouseRect& area = *gauge->areas[i];
      // The right and bottom edges are tested in 64 bits so that x + width cannot overflow; the
      // first area in list order that holds the point names it, counted from 1.
      if (area.x <= p.x && int64_t{p.x} < int64_t{area.x} + area.width && area.y <= p.y &&
          int64_t{p.y} < int64_t{area.y} + area.height) {
        where = "in " + DescribeArea(area, i + 1);
        break;
      }
    }
  }
  s.Step(step + ": click " + PointText(p) + " " + where);
  s.Click(p.x, p.y);
}

std::string NewValues(Harness& s, bool variablesToo) {
  // Values are randomized first, so the text names the values the frame will see.
  s.RandomizeTokens();
  if (variablesToo) s.RandomizeVariables();
  std::ostringstream text;
  const char* separator = " with ";
  for (int32_t token : s.tokens()) {
    text << separator << "token " << token << " = " << base::Real(s.host().Token(token));
    separator = ", ";
  }
  if (variablesToo) {
    for (const auto& var : s.host().vars()) {
      // Only variables owned by this gauge are named.
      if (var->owner != nullptr && var->owner == s.gauge()) {
        text << separator << var->name << " = " << var->Read();
        separator = ", ";
      }
    }
  }
  return text.str();
}

void RunFrame(Harness& s, const std::string& step, const std::string& values) {
  s.Step(step + ": frame" + values);
  s.Frame();
}

bool Start(Harness& s) {
  s.Step("load");
  if (!s.Load()) return false;
  // A world with everything in it; stress.lifecycle changes it as it goes.
  SetUpWorld(s.world(), SoundFileNames(s.image()), s.random());
  s.Step("install");
  s.Install(PassValue(s.random()));
  s.Step("initialize");
  s.Initialize();
  // A second start happens only when the gauge binds names; on that start, seven times in ten
  // those names are registered first.
  if (!s.boundNames().empty()) {
    s.Step("kill");
    s.Kill();
    if (Chance(s.random(), 0.7)) s.ProvideBoundNames();
    s.Step("install again");
    s.Install(PassValue(s.random()));
    s.Step("initialize again");
    s.Initialize();
  }
  return !s.failed();
}

// Kill comes before unload, the reverse of Start.
void Finish(Harness& s) {
  s.Step("kill");
  s.Kill();
  s.Step("unload");
  s.Unload();
}

}  // namespace bench::validate
