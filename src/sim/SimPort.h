#pragma once
// In-process serial ports wired to simulated readers, for fast tests and benchmarks.
// Time is virtual: a read with nothing to read advances the manual clock by the port's
// 100 ms read time-out; with wire timing on, every byte costs its time on the wire.
#include <cstdint>
#include <map>
#include <vector>

#include "link/SerialPort.h"
#include "link/TickSource.h"
#include "sim/SimReader.h"

namespace tarvik::sim {

// Which COM numbers exist and which reader (if any) sits on each.
class SimBus {
 public:
  // A port that exists; `reader` may be null for a port with nothing attached.
  void Attach(int comNumber, SimReader* reader) { ports_[comNumber] = reader; }
  void Detach(int comNumber) { ports_.erase(comNumber); }
  bool Exists(int comNumber) const { return ports_.count(comNumber) != 0; }
  SimReader* ReaderAt(int comNumber) const;
  // Ports that exist but refuse to open (busy).
  void MarkBusy(int comNumber, bool busy = true);
  bool IsBusy(int comNumber) const;

 private:
  std::map<int, SimReader*> ports_;
  std::map<int, bool> busy_;
};

class SimPort final : public SerialPort {
 public:
  SimPort(SimBus& bus, ManualTicks& clock) : bus_(bus), clock_(clock) {}

  bool Open(int comNumber) override;
  void Configure() override;
  void SetBaudRate(uint32_t rate) override { rate_ = rate; }
  void Purge() override;
  ReadResult ReadByte(uint8_t& out) override;
  bool Write(const uint8_t* data, size_t length) override;
  void Close() override;
  bool IsOpen() const override { return open_; }

  uint32_t BaudRate() const { return rate_; }
  int OpenedCom() const { return com_; }
  // Wire timing: 10 bits a byte at the port's rate, plus a fixed delay per reply for the
  // card's own work. Off by default (bytes cost no time).
  bool WireTiming = false;
  uint32_t CardDelayMicros = 0;
  // Every COM number Open was called with, in order.
  std::vector<int> OpenAttempts;

 private:
  SimBus& bus_;
  ManualTicks& clock_;
  bool open_ = false;
  int com_ = 0;
  uint32_t rate_ = 9600;
  uint64_t micros_ = 0;  // sub-millisecond remainder of wire time
};

}  // namespace tarvik::sim
