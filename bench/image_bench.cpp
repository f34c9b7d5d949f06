// Reading a whole 4K card (40 sectors, 256 blocks) over the simulated reader at 115200 baud
// on the virtual clock, against the wire time of the same bytes and card delays.
#include <benchmark/benchmark.h>

#include "WireRig.h"
#include "image/CardIo.h"
#include "image/Inspect.h"
#include "sim/MifareCard.h"

namespace tarvik {
namespace {

void BM_ReadWhole4K(benchmark::State& state) {
  double wire = 0, bound = 0;
  int n = 0;
  // The system key is offered first: every transport-keyed sector pays one refusal, as
  // on a site's fresh cards.
  const std::vector<image::NamedKey> keys = {
      {image::SlotNameSystem, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}},
      {image::SlotNameTransport, TransportKey}};
  for (auto _ : state) {
    state.PauseTiming();
    bench::WireRig rig;
    rig.reader.PlaceCard(sim::MifareCard::Fresh4K({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    rig.port.bytes = rig.port.replies = 0;
    const uint32_t t0 = rig.clock.Milliseconds();
    state.ResumeTiming();
    image::CardImage card;
    std::string error;
    const uint8_t r = image::ReadCard(rig.lib, keys, card, error);
    state.PauseTiming();
    if (r != 0) state.SkipWithError(error.c_str());
    for (const auto& b : card.Blocks)
      if (!b) state.SkipWithError("a block stayed unread");
    wire += rig.clock.Milliseconds() - t0;
    bound += rig.port.BoundMs();
    ++n;
    state.ResumeTiming();
  }
  state.counters["wire_ms"] = wire / n;
  state.counters["bound_ms"] = bound / n;
  state.counters["ratio"] = wire / bound;
}
BENCHMARK(BM_ReadWhole4K)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
