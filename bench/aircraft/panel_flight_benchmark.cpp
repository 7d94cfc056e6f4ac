// The four gauges flying the bench's aircraft, headless, as fast as they
// go: one frame of the panel with the aircraft and its autopilot, and
// whole flights of one minute to one hour at the simulator's 18 frames a
// second. No trace, no pictures: what `gaugebench run` costs beneath them.
// The heap allocations during a flight and the process's peak resident size
// after it are counted, to show that a longer flight needs no more memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/aircraft/adapter.h"
#include "bench/flight/model.h"
#include "bench/flight/units.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace {

std::atomic<int64_t> allocations{0};

}  // namespace

// Every allocation of this program is counted; the flights must make none.
// (GCC takes the free below for a mismatch once it sees both replacements.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

const char* const kPanel[] = {"guidepanel", "levelset", "radalt", "dimmer"};

double PeakResidentMb() {
#if defined(_WIN32)
  return 0.0;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
}

// The panel in the air with its autopilot: 3,000 ft, 100 kt, over flat
// ground; the mode panel engages the autopilot (the radar altimeter gives
// the master in the air), then HDG and ALT are pressed: a straight, level
// flight for as long as it lasts.
struct FlyingPanel {
  bench::BenchContext bench;
  flight::Model model;
  bench::AircraftAdapter adapter{bench, model};

  explicit FlyingPanel(benchmark::State& state) {
    bench::Host& host = bench.host();
    host.RegisterExternal("ligar");
    const std::filesystem::path modules = GAUGE_MODULE_DIR;
    for (const char* name : kPanel) {
      host.Load(name, modules / bench::ModuleLibrary::FileName(name));
    }
    model.Place({0.0, -20000.0, flight::FeetToMetres(3000.0), 90.0, 100.0, false});
    adapter.Start();
    for (const auto& gauge : host.gauges()) host.Install(*gauge, 0);
    for (const auto& gauge : host.gauges()) host.Initialize(*gauge);
    bench.Frame();
    bench.Frame();
    bench::Gauge& panel = *host.Find("guidepanel");
    host.Click(panel, 73, 64);  // HDG
    host.Click(panel, 73, 89);  // ALT
    bench.Frame();
    if (!model.State().autopilot.engaged || !model.State().autopilot.heading) {
      state.SkipWithError("the panel did not engage the autopilot");
    }
  }
};

void PanelFrameWithAircraft(benchmark::State& state) {
  FlyingPanel panel(state);
  for (auto _ : state) panel.bench.Frame();
}
BENCHMARK(PanelFrameWithAircraft);

void PanelFlight(benchmark::State& state) {
  const int64_t frames = state.range(0) * 60 * 18;
  int64_t allocated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto panel = std::make_unique<FlyingPanel>(state);
    const int64_t before = allocations.load();
    state.ResumeTiming();
    for (int64_t i = 0; i < frames; ++i) panel->bench.Frame();
    state.PauseTiming();
    allocated = allocations.load() - before;
    if (std::abs(panel->model.State().altitudeM - flight::FeetToMetres(3000.0)) > 30.0) {
      state.SkipWithError("the autopilot did not hold the altitude");
    }
    panel.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
  state.counters["heap_allocs_in_flight"] = static_cast<double>(allocated);
  state.counters["peak_rss_MB"] = PeakResidentMb();
}
// Minutes of flight; the shortest first, so that the peak resident size
// after each shows what the longer ones added.
BENCHMARK(PanelFlight)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
