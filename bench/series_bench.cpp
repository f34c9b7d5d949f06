// A series of 50 work cards against the simulated reader with wire timing (115200 baud, 10
// bits a byte, a fixed card delay per reply), on the virtual clock, as window_bench measures
// single jobs.
//
// BM_Series50: instant swaps (the next card lies on the reader as soon as a card is made).
//   cards_per_min: 50 cards over the wire time they took; bound_per_min: the same commands'
//   bytes and card delays with no waiting in between; ratio = cards_per_min / bound_per_min
//   (goal >= 0.9). single_per_min: 50 lone creates (BM_Create's job, on cards already there),
//   what the polls cost on top of the jobs themselves.
// BM_PlaceToWrite: the operator puts each card at some moment of the poll period; the time
//   from that moment to the job's first write, worst and mean, against one poll period plus
//   one select (goal) and plus the job's own identification before it writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "WireRig.h"
#include "workcard/CardSeries.h"

namespace tarvik {
namespace {

constexpr int Cards = 50;

// Notes the virtual time of each job's first write.
class FirstWrite final : public JobObserver {
 public:
  explicit FirstWrite(TickSource& clock) : clock_(clock) {}
  bool AboutToWrite(const JobStart&, std::string&) override {
    At = clock_.Milliseconds();
    return true;
  }
  void Finished(const JobEnd&) override {}
  std::optional<uint32_t> At;

 private:
  TickSource& clock_;
};

// Notes each job's first write as well.
struct Rig : bench::WireRig {
  Rig() { window.SetJobObserver(&firstWrite); }
  void Place(int i) {
    reader.PlaceCard(sim::MifareCard::Fresh1K(
        {0x04, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xFF)}));
  }
  FirstWrite firstWrite{clock};
};

void BM_Series50(benchmark::State& state) {
  double wire = 0, bound = 0, single = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    int next = 0;
    rig.Place(next++);
    rig.port.bytes = rig.port.replies = 0;
    const uint32_t t0 = rig.clock.Milliseconds();
    state.ResumeTiming();
    CardSeries series(rig.window, Cards);
    while (!series.Ended()) {
      const bool ran = series.Tick();
      if (series.State() == SeriesState::WaitingForRemoval && next < Cards) {
        rig.reader.RemoveCard();  // swapped the moment it is made
        rig.Place(next++);
      } else if (!ran) {
        rig.clock.Advance(SeriesPollMs);
      }
    }
    state.PauseTiming();
    if (!series.Complete()) state.SkipWithError("the series did not make every card");
    wire += rig.clock.Milliseconds() - t0;
    bound += rig.port.BoundMs();

    // The same number of lone creates, each on a card already on the reader.
    Rig lone;
    const uint32_t l0 = lone.clock.Milliseconds();
    for (int i = 0; i < Cards; ++i) {
      lone.Place(i);
      lone.lib.ReleaseCard(lone.lib.Ref);
      lone.window.Button15Click();
    }
    single += lone.clock.Milliseconds() - l0;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cards_per_min"] = Cards * 60000.0 / (wire / n);
  state.counters["bound_per_min"] = Cards * 60000.0 / (bound / n);
  state.counters["ratio"] = bound / wire;
  state.counters["single_per_min"] = Cards * 60000.0 / (single / n);
}

void BM_PlaceToWrite(benchmark::State& state) {
  double worst = 0, sum = 0, selectMs = 0, identifyMs = 0;
  int samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    // One select of a card lying there, and a lone job's time from its start to its write.
    rig.Place(9999);
    uint32_t t = rig.clock.Milliseconds();
    rig.lib.SelectCard(rig.lib.Ref);
    selectMs = rig.clock.Milliseconds() - t;
    rig.Place(9998);
    rig.lib.ReleaseCard(rig.lib.Ref);
    t = rig.clock.Milliseconds();
    rig.window.Button15Click();
    identifyMs = *rig.firstWrite.At - t;
    rig.reader.RemoveCard();
    state.ResumeTiming();

    CardSeries series(rig.window, Cards);
    uint32_t nextTick = rig.clock.Milliseconds();
    for (int i = 0; i < Cards; ++i) {
      // A tick that finds no card, then the card at some moment before the next tick.
      rig.clock.Set(std::max(rig.clock.Milliseconds(), nextTick));
      nextTick = rig.clock.Milliseconds() + SeriesPollMs;
      series.Tick();
      const uint32_t now = rig.clock.Milliseconds();
      const uint32_t span = nextTick > now ? nextTick - now : 1;
      const uint32_t placeAt = now + static_cast<uint32_t>(i * 37) % span;
      rig.clock.Set(placeAt);
      rig.Place(i);
      rig.clock.Set(std::max(placeAt, nextTick));
      nextTick = rig.clock.Milliseconds() + SeriesPollMs;
      rig.firstWrite.At.reset();
      series.Tick();
      if (!rig.firstWrite.At) {
        state.SkipWithError("no write after the card came");
        break;
      }
      const double latency = *rig.firstWrite.At - placeAt;
      worst = std::max(worst, latency);
      sum += latency;
      ++samples;
      rig.reader.RemoveCard();
    }
  }
  state.counters["worst_ms"] = worst;
  state.counters["mean_ms"] = sum / samples;
  state.counters["poll_ms"] = SeriesPollMs;
  state.counters["select_ms"] = selectMs;
  state.counters["goal_ms"] = SeriesPollMs + selectMs;
  state.counters["job_to_write_ms"] = identifyMs;
}

BENCHMARK(BM_Series50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlaceToWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
