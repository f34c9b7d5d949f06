// The card jobs against the simulated reader with wire timing: 115200 baud, 10 bits a
// byte, a fixed card delay per reply. The clock is virtual, so "wire ms" is what the job
// would take on a real line; the lower bound is the same bytes and card delays with no
// waiting in between. A ratio above 1 means the client waited for nothing (time-outs,
// repeats). Wall time per iteration is the program's own cost on this machine.
#include <benchmark/benchmark.h>

#include "config/MainWindow.h"
#include "sim/SimPort.h"

namespace tarvik {
namespace {

constexpr uint32_t CardDelayMicros = 3000;

class Silent final : public form::Operator {
 public:
  form::MsgAnswer Message(form::MsgKind, form::MsgButtons, std::string_view) override {
    return form::MsgAnswer::Ok;
  }
  void RepaintNow() override {}
};

// Counts what crosses the line, to compute the lower bound independently of the port.
class CountingPort final : public SerialPort {
 public:
  explicit CountingPort(SerialPort& inner) : inner_(inner) {}
  bool Open(int n) override { return inner_.Open(n); }
  void Configure() override { inner_.Configure(); }
  void SetBaudRate(uint32_t r) override { inner_.SetBaudRate(r); }
  void Purge() override { inner_.Purge(); }
  ReadResult ReadByte(uint8_t& out) override {
    const ReadResult r = inner_.ReadByte(out);
    if (r == ReadResult::Byte) {
      ++bytes;
      if (out == 0xFD) ++replies;
    }
    return r;
  }
  bool Write(const uint8_t* d, size_t n) override {
    bytes += n;
    return inner_.Write(d, n);
  }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  uint64_t bytes = 0, replies = 0;

 private:
  SerialPort& inner_;
};

struct Rig {
  Rig() {
    bus.Attach(1, &reader);
    sim.WireTiming = true;
    sim.CardDelayMicros = CardDelayMicros;
    window.ComboBox1.SetText("A1.B2.C3.D4.E5.F6");
    window.CSpinEdit1.SetValue(3);
    lib.StatusWindow = &window;
    lib.Execute(cmd::Identify, 0);  // the start-up search, not measured
  }
  sim::SimBus bus;
  sim::SimReader reader;
  ManualTicks clock;
  sim::SimPort sim{bus, clock};
  CountingPort port{sim};
  TZuvarLib lib{port, clock};
  Silent op;
  TMainWindow window{lib, op};
};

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
    bound += static_cast<double>(rig.port.bytes) * 10.0 * 1000.0 / 115200.0 +
             static_cast<double>(rig.port.replies) * CardDelayMicros / 1000.0;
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
