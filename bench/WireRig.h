#pragma once
// What the wire-timed benchmarks share: a window on the simulated reader at 115200 baud with
// a fixed card delay per reply, on the virtual clock, and a port that counts what crosses
// the line so that the lower bound is computed independently of the port.
#include "config/MainWindow.h"
#include "sim/SimPort.h"

namespace tarvik::bench {

constexpr uint32_t CardDelayMicros = 3000;

class Silent final : public form::Operator {
 public:
  form::MsgAnswer Message(form::MsgKind, form::MsgButtons, std::string_view) override {
    return form::MsgAnswer::Ok;
  }
  void RepaintNow() override {}
};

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
  // The same bytes and card delays with no waiting in between, in ms.
  double BoundMs() const {
    return static_cast<double>(bytes) * 10.0 * 1000.0 / 115200.0 +
           static_cast<double>(replies) * CardDelayMicros / 1000.0;
  }
  uint64_t bytes = 0, replies = 0;

 private:
  SerialPort& inner_;
};

// A window whose reader has been found (the start-up search, not measured).
struct WireRig {
  WireRig() {
    bus.Attach(1, &reader);
    sim.WireTiming = true;
    sim.CardDelayMicros = CardDelayMicros;
    window.ComboBox1.SetText("A1.B2.C3.D4.E5.F6");
    window.CSpinEdit1.SetValue(3);
    lib.StatusWindow = &window;
    lib.Execute(cmd::Identify, 0);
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

}  // namespace tarvik::bench
