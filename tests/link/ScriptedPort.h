#pragma once
// A serial port that plays back bytes a test lines up, on a manual clock: each byte read
// costs MsPerByte, a read with nothing to read costs the port's 100 ms time-out.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "link/Frame.h"
#include "link/SerialPort.h"
#include "link/TickSource.h"

namespace tarvik::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Frame(uint8_t sequence, uint8_t command, const Bytes& payload = {}) {
  uint8_t out[FrameBufferSize];
  size_t n = BuildFrame(sequence, command, payload.data(), payload.size(), out, sizeof out);
  return Bytes(out, out + n);
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ScriptedPort final : public SerialPort {
 public:
  explicit ScriptedPort(ManualTicks& clock) : clock_(clock) {}

  bool Open(int comNumber) override {
    opens.push_back(comNumber);
    if (OnlyCom != 0 && comNumber != OnlyCom) return false;
    open_ = true;
    return true;
  }
  void Configure() override {}
  void SetBaudRate(uint32_t rate) override { rates.push_back(rate); }
  void Purge() override {}
  ReadResult ReadByte(uint8_t& out) override {
    if (input.empty() && Endless) input.push_back(*Endless);
    if (input.empty()) {
      clock_.Advance(100);
      return ReadError ? ReadResult::Error : ReadResult::Timeout;
    }
    out = input.front();
    input.pop_front();
    clock_.Advance(MsPerByte);
    return ReadResult::Byte;
  }
  bool Write(const uint8_t* data, size_t length) override {
    writes.emplace_back(data, data + length);
    if (OnWrite) OnWrite(writes.back(), writes.size());
    return !WriteFails;
  }
  void Close() override {
    ++closes;
    open_ = false;
  }
  bool IsOpen() const override { return open_; }

  void Queue(const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

  // Called after every write with the frame and the count of writes so far.
  std::function<void(const Bytes&, size_t)> OnWrite;
  std::deque<uint8_t> input;
  int OnlyCom = 0;                 // the one COM port that exists; 0: every port opens
  std::optional<uint8_t> Endless;  // fed for ever once `input` runs dry
  uint32_t MsPerByte = 0;
  bool WriteFails = false;
  bool ReadError = false;
  std::vector<Bytes> writes;
  std::vector<int> opens;
  std::vector<uint32_t> rates;
  int closes = 0;

 private:
  ManualTicks& clock_;
  bool open_ = false;
};

}  // namespace tarvik::test
