#pragma once
// In-process serial ports wired to simulated readers, for fast tests and benchmarks.
// Time is virtual: a read with nothing to read advances the manual clock by the port's
// 100 ms read time-out; with wire timing on, every byte costs its time on the wire.
#include <cstdint>
#include <map>
#include <set>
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
  // Busy by MarkBusy or because a SimPort has it open.
  bool IsBusy(int comNumber) const;

  // Exclusive use by an open SimPort.
  bool Claim(int comNumber);
  void Release(int comNumber) { claimed_.erase(comNumber); }

 private:
  std::map<int, SimReader*> ports_;
  std::map<int, bool> busy_;
  std::set<int> claimed_;
};

class SimPort final : public SerialPort {
 public:
  SimPort(SimBus& bus, ManualTicks& clock) : bus_(bus), clock_(clock) {}
  ~SimPort() override { Close(); }
  SimPort(const SimPort&) = delete;
  SimPort& operator=(const SimPort&) = delete;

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
  // Bytes the reader sent at another rate than the port's (garbage, dropped).
  size_t GarbledBytes = 0;

 private:
  SimBus& bus_;
  ManualTicks& clock_;
  bool open_ = false;
  int com_ = 0;
  uint32_t rate_ = 9600;
  uint64_t micros_ = 0;  // sub-millisecond remainder of wire time
  uint64_t carry_ = 0;   // sub-microsecond remainder, in units of 1/rate us
  uint32_t carryRate_ = 0;

  SimReader* Reader() const { return open_ ? bus_.ReaderAt(com_) : nullptr; }
  void Spend(uint64_t micros);
  void SpendBytes(size_t count);
};

}  // namespace tarvik::sim
