// Unloading and loading again starts afresh.
#include "bench/validate/checks/helpers.h"

#include <cstring>

#include "base/format.h"

namespace bench::validate {

namespace {

// What a gauge shows after an update: every element's image flags and the
// values the host took for it.
struct Picture {
  // Holds one entry per element, in gauge.elements order, so an index here matches the index given
  // to DescribeElement.
  std::vector<uint32_t> flags;
  std::vector<ElementValue> values;
};

// Copies the flags through the element pointers at this moment, so later host writes to the
// records do not change the picture.
Picture TakePicture(const Gauge& gauge) {
  Picture picture;
  for (const ElementHeader* element : gauge.elements) picture.flags.push_back(element->imageFlags);
  picture.values = gauge.values;
  return picture;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first difference between two pictures of the same gauge, described.
std::string Difference(const Gauge& gauge, const Picture& now, const Picture& before) {
  // Walks up to the shorter flag list and returns at the first element that differs. The flags are
  // checked before either axis value. An empty result means nothing differed.
  for (size_t i = 0; i < now.flags.size() && i < before.flags.size(); ++i) {
    const std::string what = DescribeElement(*gauge.elements[i], i);
    if (now.flags[i] != before.flags[i]) {
      return what + " has the image flags " + base::Hex(now.flags[i]) + ", not " + base::Hex(before.flags[i]);
    }
    for (int axis = 0; axis < 2; ++axis) {
      if (!SameBits(now.values[i].value[axis], before.values[i].value[axis])) {
        return what + " has the value " + base::Real(now.values[i].value[axis]) + ", not " +
               base::Real(before.values[i].value[axis]);
      }
    }
  }
  return {};
}

// Takes a picture at the first update after the first load. Then, three times, it changes the
// module's state, kills, unloads and loads again, and checks that the records and the first update
// match that picture.
void Run(CheckEnv& env) {
  Harness s(env);
  s.Step("first load");
  if (!s.Load()) return;
  // What the module shows at its first update after a fresh load.
  s.Step("first load, install");
  s.Install(0);
  s.Step("first load, initialize");
  s.Initialize();
  s.Step("first load, first update");
  s.Update();
  if (s.failed()) return;
  // This is the baseline that the first update after every later load must match.
  const Picture fresh = TakePicture(*s.gauge());

  for (int round = 1; round <= 3 && !s.failed(); ++round) {
    // The rounds name the loads 2, 3 and 4, since the first load was load 1.
    const std::string name = "load " + std::to_string(round + 1);
    // Change what can be changed, then start again.
    for (int k = 0; k < 3; ++k) ClickEveryArea(s, "before " + name);
    for (int frame = 0; frame < 5; ++frame) {
      s.Step("before " + name + ", frame");
      s.Frame();
    }
    s.Step("before " + name + ", kill");
    s.Kill();
    s.Step("before " + name + ", unload");
    s.Unload();
    s.Step(name);
    if (!s.Load()) return;
    const Gauge& gauge = *s.gauge();
    // The host fills the root's image-record field at install, so after unload and load the field
    // must be null again.
    if (gauge.root->imageRecord != nullptr) {
      s.Fail("after unload and load the root's image-record field still holds " +
             base::Address(gauge.root->imageRecord));
      return;
    }
    for (size_t i = 0; i < gauge.elements.size(); ++i) {
      for (const ElementSource& source : SourcesOf(*gauge.elements[i])) {
        // Sources start unbound, so a pointer left over from the previous load shows that the
        // records were not reset.
        if (source.variable->pointer != nullptr) {
          s.Fail("after unload and load the " + std::string(source.name) + " of " +
                 DescribeElement(*gauge.elements[i], i) + " is bound");
          return;
        }
      }
    }
    s.Step(name + ", install");
    s.Install(0);
    s.Step(name + ", initialize");
    s.Initialize();
    s.Step(name + ", first update");
    s.Update();
    if (s.failed()) return;
    // Compares the reloaded gauge's first update with the picture from the first load.
    const std::string difference = Difference(gauge, TakePicture(gauge), fresh);
    if (!difference.empty()) {
      s.Fail("the module does not start afresh when loaded again: at the first update " +
             difference + " as after the first load");
      return;
    }
  }
  s.Step("kill");
  s.Kill();
  s.Step("unload");
  s.Unload();
}

const CheckRegistration registration{{"lifecycle.reload", kLevelContract,
       "after clicks and updates, unload and load again: the records are back as they were "
       "at the first load, and the module runs again",
       &Run, 130}};

}  // namespace

}  // namespace bench::validate
