// Install to kill, again and again while the module stays loaded.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"

namespace bench::validate {

namespace {

void Run(CheckEnv& env) {
  Harness s(env);
  s.Step("load");
  if (!s.Load()) return;
  std::set<std::string> firstRegistered;
  for (int cycle = 1; cycle <= 3 && !s.failed(); ++cycle) {
    const std::string name = "cycle " + std::to_string(cycle);
    // From the second cycle on, the names the gauge binds are there to find.
    if (cycle >= 2) s.ProvideBoundNames();
    s.Step(name + ", install");
    s.Install(static_cast<uint32_t>(cycle));
    if (s.failed()) return;
    if (cycle == 1) {
      firstRegistered = s.registeredNames();
    } else if (s.registeredNames() != firstRegistered) {
      s.Fail("install registered " + std::to_string(s.registeredNames().size()) +
             " names, not the " + std::to_string(firstRegistered.size()) +
             " of the first install");
      return;
    }
    s.Step(name + ", initialize");
    s.Initialize();
    for (int frame = 1; frame <= 5; ++frame) {
      s.Step(name + ", frame " + std::to_string(frame));
      s.Frame();
    }
    ClickEveryArea(s, name);
    for (int frame = 6; frame <= 10; ++frame) {
      s.Step(name + ", frame " + std::to_string(frame));
      s.Frame();
    }
    s.Step(name + ", kill");
    s.Kill();
  }
  // The host may also take a gauge back that it installed but never initialized.
  s.Step("cycle 4, install");
  s.Install(4);
  s.Step("cycle 4, kill without initialize");
  s.Kill();
  s.Step("cycle 5, install");
  s.Install(5);
  s.Step("cycle 5, initialize");
  s.Initialize();
  s.Step("cycle 5, frame");
  s.Frame();
  s.Step("cycle 5, kill");
  s.Kill();
  s.Step("unload");
  s.Unload();
}

const CheckRegistration registration{{"lifecycle.cycles", kLevelContract,
       "install to kill run three times while the module stays loaded, with and without "
       "the named variables it binds; after each kill its mouse list is unregistered and "
       "every name it registered is gone",
       &Run, 120}};

}  // namespace

}  // namespace bench::validate
