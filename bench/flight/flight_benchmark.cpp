// The aircraft's cost, headless: one frame, and whole flights of one
// minute to one hour at the simulator's 18 frames a second (the simulator
// gives a frame 55.6 ms; `per_frame` is what one takes here). Memory must
// not grow with the flight: the heap is watched during each
// flight (this program counts every allocation), and the process's peak
// resident size is reported beside it.
//
//   build/default/bin/flight_benchmark
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/flight/key_events.h"
#include "bench/flight/model.h"
#include "bench/flight/reference_approach.h"
#include "bench/flight/units.h"

#if defined(__unix__)
#include <sys/resource.h>
#endif

namespace {

size_t gAllocations = 0;
size_t gAllocatedBytes = 0;

double PeakResidentKiB() {
#if defined(__unix__)
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
#else
  return 0.0;
#endif
}

// A long flight with work in every axis: a box of two-minute legs on the
// heading bug, the altitude target changing every five minutes between
// 3,000 and 4,500 ft, speed hold, a crosswind, the ILS received all along.
class BoxFlight {
 public:
  BoxFlight() {
    model_.SetWind(flight::Wind{250.0, 15.0});
    model_.PlaceOnFinal(30000.0, -5000.0, flight::FeetToMetres(3000.0), 100.0, 90.0);
    using namespace flight::event;
    model_.KeyEvent(kAutopilotEngage, 0);
    model_.KeyEvent(kSetSpeed, 100);
    model_.KeyEvent(kSpeedHoldOn, 0);
    model_.KeyEvent(kSetAltitude, 3000);
    model_.KeyEvent(kAltitudeHoldOn, 0);
    model_.KeyEvent(kHeadingOn, 0);
  }

  void Frame() {
    const int64_t frame = model_.State().frame;
    if (frame % (18 * 120) == 0) {
      model_.SetHeadingBug(model_.State().autopilot.headingBugDeg + 90.0);
    }
    if (frame % (18 * 300) == 0) {
      const bool high = (frame / (18 * 300)) % 2 == 1;
      model_.KeyEvent(flight::event::kSetAltitude, high ? 4500 : 3000);
    }
    model_.Step();
  }

  const flight::Model& model() const { return model_; }

 private:
  flight::Model model_;
};

void Frame(benchmark::State& state) {
  BoxFlight flight;
  for (auto _ : state) {
    flight.Frame();
    benchmark::DoNotOptimize(flight.model().State().altitudeM);
  }
}
BENCHMARK(Frame);

void Flight(benchmark::State& state) {
  const auto frames = static_cast<int64_t>(state.range(0) * 60 * 18);
  size_t allocations = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    BoxFlight flight;  // set up outside the watch
    const size_t before = gAllocations;
    const size_t beforeBytes = gAllocatedBytes;
    for (int64_t i = 0; i < frames; ++i) flight.Frame();
    allocations += gAllocations - before;
    bytes += gAllocatedBytes - beforeBytes;
    benchmark::DoNotOptimize(flight.model().State().altitudeM);
  }
  const double flights = static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["per_frame"] =
      benchmark::Counter(flights * static_cast<double>(frames),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["heap_allocs_in_flight"] = static_cast<double>(allocations) / flights;
  state.counters["heap_bytes_in_flight"] = static_cast<double>(bytes) / flights;
  state.counters["peak_rss_KiB"] = PeakResidentKiB();
}
BENCHMARK(Flight)->Arg(1)->Arg(10)->Arg(60)->ArgName("minutes")->Unit(benchmark::kMillisecond);

// The reference approach, ten miles to 200 ft: what the closed-loop test flies.
void Approach(benchmark::State& state) {
  for (auto _ : state) {
    flight::Model model;
    const flight::ApproachLog log =
        flight::FlyReferenceApproach(model, flight::ApproachSetup{}, 200.0, 1200.0);
    benchmark::DoNotOptimize(log.decisionHeight);
  }
}
BENCHMARK(Approach)->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation of this program is counted; the flights must make none.
// (GCC takes the free below for a mismatch once it sees both replacements.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++gAllocations;
  gAllocatedBytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
