// What showing the panel costs a frame: the picture the host draws of the
// four gauges (`run --frames`, `shot`), its PNG, and the element states a
// page is sent instead (panel_json.h).
#include <benchmark/benchmark.h>

#include "bench/page/panel_json.h"

namespace {

const char* const kPanel[] = {"guidepanel", "levelset", "radalt", "dimmer"};

struct Panel {
  bench::Host host;
  bench::Renderer renderer;
  bench::PanelLayout layout;

  Panel() {
    host.RegisterExternal("ligar");
    const std::filesystem::path modules = GAUGE_MODULE_DIR;
    for (const char* name : kPanel) {
      host.Load(name, modules / bench::ModuleLibrary::FileName(name));
    }
    for (const auto& gauge : host.gauges()) host.Install(*gauge, 0);
    for (const auto& gauge : host.gauges()) host.Initialize(*gauge);
    host.SetToken(73, 120.0);  // the needle off its stop
    for (const auto& gauge : host.gauges()) host.Update(*gauge);
    layout = bench::DefaultLayout(host);
  }
};

void PanelPicture(benchmark::State& state) {
  Panel panel;
  for (auto _ : state) {
    bench::Image picture = bench::RenderPanel(panel.host, panel.renderer, panel.layout, false);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(PanelPicture)->Unit(benchmark::kMillisecond);

void PanelPictureAsPng(benchmark::State& state) {
  Panel panel;
  const bench::Image picture = bench::RenderPanel(panel.host, panel.renderer, panel.layout, false);
  for (auto _ : state) benchmark::DoNotOptimize(bench::EncodePng(picture).size());
}
BENCHMARK(PanelPictureAsPng)->Unit(benchmark::kMillisecond);

void PanelElementStates(benchmark::State& state) {
  Panel panel;
  const bench::PanelPlacement placed = bench::PlacePanel(panel.host, panel.renderer, panel.layout, false);
  for (auto _ : state) benchmark::DoNotOptimize(bench::PanelStates(placed, panel.renderer).data());
}
BENCHMARK(PanelElementStates);

}  // namespace

BENCHMARK_MAIN();
