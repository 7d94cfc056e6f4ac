// Frames with awkward host values, and clicks.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"

namespace bench::validate {

namespace {

// After Start, each of env.steps steps runs a frame, calls one area directly, clicks anywhere or
// queries, and Finish ends the run.
void Run(CheckEnv& env) {
  Harness s(env);
  if (!Start(s)) return;
  const std::vector<const MouseRect*> areas = s.gauge()->areas;
  for (int i = 1; i <= env.steps && !s.failed(); ++i) {
    const std::string name = "step " + std::to_string(i);
    const int64_t pick = Between(s.random(), 0, 99);
    // Picks 0-49 run a frame, half of them with new values. Picks 50-74 call an area when there is
    // one, and 75-94 click anywhere; with no areas, 50-74 click anywhere as well. Picks 95-99
    // query.
    if (pick < 50) {
      RunFrame(s, name, NewValues(s, Chance(s.random(), 0.5)));
    } else if (pick < 75 && !areas.empty()) {
      const size_t n = static_cast<size_t>(Between(s.random(), 1, static_cast<int64_t>(areas.size())));
      s.Step(name + ": click on " + DescribeArea(*areas[n - 1], n) + NewValues(s, Chance(s.random(), 0.3)));
      // Calls area n directly by its number rather than through a click position, so the handler
      // runs with whatever values were just set.
      s.CallArea(n);
    } else if (pick < 95) {
      ClickAt(s, name, Anywhere(s.random()));
    } else {
      s.Step(name + ": query");
      s.Query();
    }
  }
  Finish(s);
}

const CheckRegistration registration{{"stress.values", kLevelStress,
       "many frames with random host token values (NaN, infinities, huge, tiny, negative "
       "zero, integer boundaries, random bits), random named-variable values and random "
       "clicks",
       &Run, 220}};

}  // namespace

}  // namespace bench::validate
