// The host's hot path: one frame of every gauge of the panel, with no trace
// asked for. The simulator runs this in every frame, so it must stay lean:
// the whole panel's updates well under 2 microseconds a frame.
#include <benchmark/benchmark.h>

#include "bench/host/host.h"

namespace {

const char* const kPanel[] = {"guidepanel", "levelset", "radalt", "dimmer"};

void LoadPanel(bench::Host& host, benchmark::State& state) {
  const std::filesystem::path modules = GAUGE_MODULE_DIR;
  std::string loaded;
  for (const char* name : kPanel) {
    const auto file = modules / bench::ModuleLibrary::FileName(name);
    if (!std::filesystem::exists(file)) continue;
    host.Load(name, file);
    loaded += loaded.empty() ? name : std::string(",") + name;
  }
  for (const auto& gauge : host.gauges()) host.Install(*gauge, 0);
  for (const auto& gauge : host.gauges()) host.Initialize(*gauge);
  state.SetLabel(loaded);
}

void PanelUpdates(benchmark::State& state) {
  bench::Host host;
  LoadPanel(host, state);
  host.SetToken(73, 304.8);
  host.SetToken(2, 256000.0);
  for (auto _ : state) {
    for (const auto& gauge : host.gauges()) host.Update(*gauge);
  }
}
BENCHMARK(PanelUpdates);

void PanelFrames(benchmark::State& state) {
  bench::Host host;
  LoadPanel(host, state);
  for (auto _ : state) {
    for (const auto& gauge : host.gauges()) host.Update(*gauge);
    for (const auto& gauge : host.gauges()) {
      host.Generate(*gauge, 0);
      host.Draw(*gauge);
    }
  }
}
BENCHMARK(PanelFrames);

// Each gauge through the host: its update routine alone (`update G`), and
// each of its click areas' handlers (`area G N`), on the whole panel.
// The gauge of the benchmark's argument, or null (skipped) when not built.
bench::Gauge* GaugeOf(bench::Host& host, benchmark::State& state) {
  LoadPanel(host, state);
  const auto index = static_cast<size_t>(state.range(0));
  if (index < host.gauges().size()) return host.gauges()[index].get();
  state.SkipWithError("the gauge module was not built");
  return nullptr;
}

void GaugeUpdate(benchmark::State& state) {
  bench::Host host;
  bench::Gauge* found = GaugeOf(host, state);
  if (found == nullptr) return;
  bench::Gauge& gauge = *found;
  host.SetToken(73, 304.8);
  for (auto _ : state) host.Update(gauge);
  state.SetLabel(gauge.name);
}
BENCHMARK(GaugeUpdate)->DenseRange(0, 3);

void GaugeHandlers(benchmark::State& state) {
  bench::Host host;
  bench::Gauge* found = GaugeOf(host, state);
  if (found == nullptr) return;
  bench::Gauge& gauge = *found;
  // Every click area once an iteration; the time is per handler.
  const size_t areas = gauge.areas.size();
  for (auto _ : state) {
    for (size_t n = 1; n <= areas; ++n) host.CallArea(gauge, n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(areas));
  state.SetLabel(gauge.name + ", " + std::to_string(areas) + " areas");
}
BENCHMARK(GaugeHandlers)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
