// The card jobs against the simulated reader with wire timing: 115200 baud, 10 bits a
// byte, a fixed card delay per reply. The clock is virtual, so "wire ms" is what the job
// would take on a real line; the lower bound is the same bytes and card delays with no
// waiting in between. A ratio above 1 means the client waited for nothing (time-outs,
// repeats). Wall time per iteration is the program's own cost on this machine.
#include <benchmark/benchmark.h>

#include "WireRig.h"

namespace tarvik {
namespace {

using Rig = bench::WireRig;

template <typename Job>
void RunJob(benchmark::State& state, bool fourK, Job job) {
  Rig rig;
  double wire = 0, bound = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.reader.PlaceCard(fourK ? sim::MifareCard::Fresh4K({1, 2, 3, 4})
                               : sim::MifareCard::Fresh1K({1, 2, 3, 4}));
    rig.lib.ReleaseCard(rig.lib.Ref);
    rig.port.bytes = rig.port.replies = 0;
    const uint32_t t0 = rig.clock.Milliseconds();
    state.ResumeTiming();
    job(rig.window);
    state.PauseTiming();
    wire += rig.clock.Milliseconds() - t0;
    bound += rig.port.BoundMs();
    state.ResumeTiming();
  }
  state.counters["wire_ms"] = wire / static_cast<double>(state.iterations());
  state.counters["bound_ms"] = bound / static_cast<double>(state.iterations());
  state.counters["ratio"] = wire / bound;
}

void BM_Create(benchmark::State& s) {
  RunJob(s, false, [](TMainWindow& w) { w.Button15Click(); });
}
void BM_Check(benchmark::State& s) {
  RunJob(s, false, [](TMainWindow& w) { w.Button2Click(); });
}
void BM_Dump4K(benchmark::State& s) {
  RunJob(s, true, [](TMainWindow& w) { w.Button7Click(); });
}
BENCHMARK(BM_Create)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dump4K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
