// Random legal lifecycle orders in a changing world.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"
#include "bench/validate/world_inputs.h"

namespace bench::validate {

namespace {

// Each step either changes the host world (8% of steps) or takes one action that is legal in the
// gauge's current state, chosen by a pick out of 100. Finish ends the run whatever state it
// reached.
void Run(CheckEnv& env) {
  Harness s(env);
  if (!Start(s)) return;
  // The sound file names from the image feed ChangeWorld's changes.
  const std::vector<std::string> soundNames = SoundFileNames(s.image());
  for (int i = 1; i <= env.steps && !s.failed(); ++i) {
    const std::string name = "step " + std::to_string(i);
    // A world change uses up the step without calling the module.
    if (Chance(s.random(), 0.08)) {
      s.Step(name + ": " + ChangeWorld(s.world(), soundNames, s.random()));
      continue;
    }
    // Drawn before the loaded test, so the random sequence advances the same way whether or not
    // the module is loaded.
    const int64_t pick = Between(s.random(), 0, 99);
    if (!s.loaded()) {
      s.Step(name + ": load");
      s.Load();
      continue;
    }
    switch (s.state()) {
      case GaugeState::kLoaded:
        // In the loaded state: install on picks 0-69, unload on 70-84, module init and deinit on
        // 85-94, query on 95-99.
        if (pick < 70) {
          // Half of the installs provide bound names first, so later steps may have names to
          // withdraw.
          if (Chance(s.random(), 0.5)) s.ProvideBoundNames();
          s.Step(name + ": install");
          s.Install(PassValue(s.random()));
        } else if (pick < 85) {
          s.Step(name + ": unload");
          s.Unload();
        } else if (pick < 95) {
          s.Step(name + ": module init and deinit");
          s.ModuleInit();
          s.ModuleDeinit();
        } else {
          s.Step(name + ": query");
          s.Query();
        }
        break;
      case GaugeState::kInstalled:
        // In the installed state: initialize on picks 0-74, kill without initialize on 75-94,
        // query on 95-99.
        if (pick < 75) {
          s.Step(name + ": initialize" + NewValues(s, false));
          s.Initialize();
        } else if (pick < 95) {
          s.Step(name + ": kill without initialize");
          s.Kill();
        } else {
          s.Step(name + ": query");
          s.Query();
        }
        break;
      case GaugeState::kInitialized:
        // In the initialized state: a frame on picks 0-39, a click on 40-74, kill on 75-84, and
        // the withdrawal of a bound name on 85-91 when any exist; otherwise a query. With no bound
        // names, picks 85-91 also query.
        if (pick < 40) {
          RunFrame(s, name, NewValues(s, Chance(s.random(), 0.3)));
        } else if (pick < 75) {
          Point p = Anywhere(s.random());
          const auto& areas = s.gauge()->areas;
          if (!areas.empty() && Chance(s.random(), 0.7)) {
            p = InsideOf(s.random(), *areas[static_cast<size_t>(Between(s.random(), 0, static_cast<int64_t>(areas.size()) - 1))]);
          }
          ClickAt(s, name, p);
        } else if (pick < 85) {
          s.Step(name + ": kill");
          s.Kill();
        } else if (pick < 92 && !s.boundNames().empty()) {
          // The gauge that registers a bound name leaves the panel, or comes back.
          const auto& names = s.boundNames();
          const std::string& bound = names[static_cast<size_t>(Between(s.random(), 0, static_cast<int64_t>(names.size()) - 1))];
          s.Step(name + ": the name \"" + bound + "\" goes away");
          s.WithdrawBoundName(bound);
        } else {
          s.Step(name + ": query");
          s.Query();
        }
        break;
    }
  }
  Finish(s);
}

const CheckRegistration registration{{"stress.lifecycle", kLevelStress,
       "random legal lifecycle orders (kill without initialize, repeated cycles, unload "
       "and reload), named variables that come and go, a changing host world, with clicks "
       "and frames",
       &Run, 230}};

}  // namespace

}  // namespace bench::validate
