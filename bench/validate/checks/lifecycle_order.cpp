// The host's order of calls, each routine making exactly its host calls.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"

namespace bench::validate {

namespace {

// Each Step labels the calls that follow, so a failure can be reported against its step. Both
// loops stop as soon as the harness has recorded a failure, so later steps do not pile more faults
// onto the first one.
void Run(CheckEnv& env) {
  Harness s(env);
  s.Step("load");
  if (!s.Load()) return;
  for (int i = 1; i <= 3 && !s.failed(); ++i) {
    // Runs three module init and deinit pairs before any install, so the routines must work when
    // repeated on a freshly loaded module.
    s.Step("module init and deinit, time " + std::to_string(i));
    s.ModuleInit();
    s.ModuleDeinit();
  }
  // Queries once before install and once after it, so the query's answer can be checked at both
  // points of the lifecycle.
  s.Step("query before install");
  s.Query();
  s.Step("install with the value 0x89abcdef");
  s.Install(0x89abcdefu);
  s.Step("query after install");
  s.Query();
  s.Step("initialize");
  s.Initialize();
  // The generate value is chosen by frame % 4. Frame 1 passes 0xffffffff, frame 2 passes
  // 0x12345678, frame 3 passes 1 and frame 4 passes 0, and then the cycle repeats. The values
  // cover all bits set, a mixed pattern, one and zero.
  const uint32_t generateValues[] = {0, 0xffffffffu, 0x12345678u, 1};
  for (int frame = 1; frame <= 12 && !s.failed(); ++frame) {
    s.Step("frame " + std::to_string(frame) + ": update");
    s.Update();
    const uint32_t value = generateValues[frame % 4];
    s.Step("frame " + std::to_string(frame) + ": generate with the value " + base::Hex(value));
    s.Generate(value);
    s.Step("frame " + std::to_string(frame) + ": draw");
    s.Draw();
    s.Step("frame " + std::to_string(frame) + ": query");
    s.Query();
  }
  s.Step("kill");
  s.Kill();
  // A query after kill checks that the module still answers once its gauge is gone.
  s.Step("query after kill");
  s.Query();
  s.Step("unload");
  s.Unload();
}

const CheckRegistration registration{{"lifecycle.order", kLevelContract,
       "load, module init and deinit, query, install, initialize, updates, generates, "
       "draws and kill, each routine making exactly its generic host calls in order plus "
       "only the calls its place allows, the install and generate values passed on "
       "unchanged and the query's answer returned",
       &Run, 110}};

}  // namespace

}  // namespace bench::validate
