// Clicks everywhere around every area, between frames.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"

namespace bench::validate {

namespace {

// After Start, clicks around every area with random frames in between, then at extreme
// coordinates, then env.steps random clicks, and ends with Finish.
void Run(CheckEnv& env) {
  Harness s(env);
  if (!Start(s)) return;
  int step = 0;
  // Each call numbers the next step, and clicks and frames share the one counter.
  auto name = [&] { return "step " + std::to_string(++step); };
  // A copy, so the loops work on a fixed list of areas.
  const std::vector<const MouseRect*> areas = s.gauge()->areas;
  for (size_t n = 0; n < areas.size() && !s.failed(); ++n) {
    for (Point p : PointsAround(*areas[n])) {
      if (s.failed()) break;
      ClickAt(s, name(), p);
      if (Chance(s.random(), 0.3)) RunFrame(s, name());
    }
  }
  // The integer limits, each combined with the other, and the points around the origin.
  const Point extremes[] = {{kMinInt, kMinInt}, {kMaxInt, kMaxInt}, {kMinInt, kMaxInt}, {kMaxInt, kMinInt},
                            {-1, -1},     {0, 0},       {-1, 0},      {0, -1}};
  for (Point p : extremes) {
    if (s.failed()) break;
    ClickAt(s, name(), p);
  }
  for (int i = 0; i < env.steps && !s.failed(); ++i) {
    // When there are areas, 60% of the random clicks land inside one chosen uniformly from index 0
    // to size-1; the rest land anywhere.
    if (!areas.empty() && Chance(s.random(), 0.6)) {
      const MouseRect& area = *areas[static_cast<size_t>(Between(s.random(), 0, static_cast<int64_t>(areas.size()) - 1))];
      ClickAt(s, name(), InsideOf(s.random(), area));
    } else {
      ClickAt(s, name(), Anywhere(s.random()));
    }
    if (Chance(s.random(), 0.25)) RunFrame(s, name());
  }
  Finish(s);
}

const CheckRegistration registration{{"stress.clicks", kLevelStress,
       "clicks on every point near every click area (corners, edges, just outside), on "
       "points outside all areas and on extreme coordinates, between frames",
       &Run, 210}};

}  // namespace

}  // namespace bench::validate
