/*
 * Drives one gauge module through the host for a check while the contract checker watches each
 * call. The harness adds itself, the contract checker and, when tracing, a call tracer as host
 * layers. A fault seen by the host or the checker therefore arrives at Fault and becomes the
 * check's single failure. Each call into the module goes through Run, which does nothing once a
 * failure is recorded or no module is loaded, and most calls first test the gauge's state. What
 * the module made known is read back from the contract checker by gauge name.
 */
#include "bench/validate/harness.h"

#include <cstdlib>

#include "base/format.h"

#if !defined(_WIN32)
#include "platform/host_world.h"
#endif

namespace bench::validate {

namespace {

// Returned when the checker knows nothing of this gauge, so the accessors always have an object to
// refer to.
const GaugeContract kNothingLearned;

}  // namespace

bool Harness::CallTrace::Before(HostCall& call) {
  std::string line = std::string(RoutineName(call.routine)) + ": " + DescribeCall(call);
  // List queries also show the answer the host will give, which Query sets just before the call.
  if (call.op == HostOp::kElementListQuery) line += " answers " + base::Hex(host_.queryAnswer());
  report_.Trace(line);
  return true;
}

void Harness::CallTrace::Played(Gauge&, uint32_t bytes) {
  report_.Trace(std::string(RoutineName(host_.routine())) + ": a sound of " +
                std::to_string(bytes) + " bytes started playing");
}

// random_ is seeded from the run's seed, so a check repeats its choices for the same seed. Layers
// are added tracer first, then contract checker, then the harness, and the destructor removes them
// in the reverse order.
Harness::Harness(CheckEnv& env)
    : env_(env), random_(env.seed), contract_(bench_.host()), trace_(bench_.host(), *env.report) {
  Host& host = bench_.host();
  if (env_.trace) host.AddLayer(trace_);
  host.AddLayer(contract_);
  host.AddLayer(*this);
  // A call through a slot of the table that no module may call cannot
  // return (the slot does not say what it takes): the check ends there.
  host.set_trapHandler([this](Gauge&, const std::string& what) {
    Fail(what);
    env_.report->Step("done");
    // std::_Exit ends the child at once, bypassing exit handlers. The failure and a step named
    // done are already written but no D record follows, so the parent also reports an early end at
    // done.
    std::_Exit(0);
  });
}

Harness::~Harness() {
  // The host kills and unloads what is left, unchecked.
  Host& host = bench_.host();
  host.RemoveLayer(*this);
  host.RemoveLayer(contract_);
  host.RemoveLayer(trace_);
}

const ModuleImage& Harness::image() const {
  static const ModuleImage kNone;
  return gauge_ != nullptr ? gauge_->reader.image() : kNone;
}

void Harness::Step(std::string text) {
  step_ = std::move(text);
  env_.report->Step(step_);
}

// Only the first fault is reported, prefixed by the current step: step "load" and fault "x" give
// "load: x". Later faults are dropped.
void Harness::Fail(const std::string& what) {
  if (failed_) return;
  failed_ = true;
  env_.report->Fail(step_.empty() ? what : step_ + ": " + what);
}

void Harness::Fault(Gauge&, const std::string& what) { Fail(what); }

const GaugeContract& Harness::Learned() const {
  // What the module made known lasts across unloading and loading again.
  const GaugeContract* learned = contract_.Of(env_.gauge);
  return learned != nullptr ? *learned : kNothingLearned;
}

MouseRect* Harness::mouseList() const { return Learned().mouseList; }
const std::vector<std::string>& Harness::boundNames() const { return Learned().boundNames; }
const std::set<std::string>& Harness::registeredNames() const { return Learned().registered; }
const std::set<int32_t>& Harness::tokens() const { return Learned().tokens; }

void Harness::Run(const std::function<void()>& call) {
  if (failed_ || gauge_ == nullptr) return;
  call();
}

bool Harness::Load() {
  if (failed_) return false;
  try {
    gauge_ = &bench_.host().Load(env_.gauge, env_.moduleFile);
  } catch (const ModuleError& error) {
    Fail(error.what());
    return false;
  }
  // Faults raised while the host loaded the module arrive through Fault, so failed_ is read again
  // after loading.
  Run([] {});
  return !failed_;
}

void Harness::Unload() {
  if (failed_ || gauge_ == nullptr) return;
  // A gauge past the loaded state is killed first; if the kill faults, the unload is not done and
  // gauge_ stays set.
  if (gauge_->state != GaugeState::kLoaded) Kill();
  if (failed_) return;
  bench_.host().Unload(*gauge_);
  gauge_ = nullptr;
#if !defined(_WIN32)
  // Once unloaded a module can hold nothing: every file, registry key, sound
  // device and buffer it opened must have gone back.
  const platform::Census left = platform::TakeCensus();
  if (left.openFiles != 0 || left.openKeys != 0 || left.devices != 0 || left.buffers != 0) {
    Fail("after kill and unload the module still holds " + std::to_string(left.openFiles) +
         " open files, " + std::to_string(left.openKeys) + " open registry keys, " +
         std::to_string(left.devices) + " sound devices and " + std::to_string(left.buffers) +
         " sound buffers");
  }
#endif
}

void Harness::ModuleInit() {
  Run([&] { bench_.host().ModuleInit(*gauge_); });
}

void Harness::ModuleDeinit() {
  Run([&] { bench_.host().ModuleDeinit(*gauge_); });
}

void Harness::Install(uint32_t value) {
  // Each lifecycle call is made only from the state it needs. Install needs loaded and initialize
  // needs installed. Update, generate, draw, click and area calls need initialized. From any other
  // state the call is skipped without a report.
  if (gauge_ == nullptr || gauge_->state != GaugeState::kLoaded) return;
  Run([&] { bench_.host().Install(*gauge_, value); });
}

void Harness::Initialize() {
  if (gauge_ == nullptr || gauge_->state != GaugeState::kInstalled) return;
  Run([&] { bench_.host().Initialize(*gauge_); });
}

void Harness::Update() {
  if (gauge_ == nullptr || gauge_->state != GaugeState::kInitialized) return;
  Run([&] { bench_.host().Update(*gauge_); });
}

void Harness::Generate(uint32_t value) {
  if (gauge_ == nullptr || gauge_->state != GaugeState::kInitialized) return;
  Run([&] { bench_.host().Generate(*gauge_, value); });
}

void Harness::Draw() {
  if (gauge_ == nullptr || gauge_->state != GaugeState::kInitialized) return;
  Run([&] { bench_.host().Draw(*gauge_); });
}

void Harness::Frame() {
  bench_.world().PassFrame();  // the host's clock: sounds play on and end
  Update();
  // The generate value comes from the seeded random source, so frames repeat for a given seed.
  Generate(PassValue(random_));
  Draw();
}

void Harness::Kill() {
  // Kill is skipped for a gauge still in the loaded state.
  if (gauge_ == nullptr || gauge_->state == GaugeState::kLoaded) return;
  Run([&] { bench_.host().Kill(*gauge_); });
}

void Harness::Query() {
  if (gauge_ == nullptr) return;
  bench_.host().set_queryAnswer(static_cast<uint32_t>(random_()));
  Run([&] { bench_.host().Query(*gauge_); });
}

bool Harness::Click(int32_t x, int32_t y) {
  bool took = false;
  if (gauge_ == nullptr || gauge_->state != GaugeState::kInitialized) return false;
  Run([&] { took = bench_.host().Click(*gauge_, x, y); });
  return took;
}

void Harness::CallArea(size_t n) {
  if (gauge_ == nullptr || gauge_->state != GaugeState::kInitialized) return;
  Run([&] { bench_.host().CallArea(*gauge_, n); });
}

void Harness::ProvideBoundNames() {
  for (const std::string& name : boundNames()) {
    // Names the host already knows are left alone; only missing ones are registered as external.
    if (host().FindVar(name) == nullptr) host().RegisterExternal(name);
  }
}

void Harness::WithdrawBoundName(const std::string& name) { host().UnregisterExternal(name); }

void Harness::RandomizeTokens() {
  for (int32_t token : tokens()) host().SetToken(token, TokenValue(random_));
}

void Harness::RandomizeVariables() {
  if (gauge_ == nullptr) return;
  for (const auto& var : host().vars()) {
    // Only variables this gauge owns are written, through their storage as 32-bit integers.
    if (var->owner == gauge_) *static_cast<int32_t*>(var->storage) = VariableValue(random_);
  }
}

}  // namespace bench::validate
