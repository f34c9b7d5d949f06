/*
 * Connects an open port to the simulated reader on its COM number and charges time to the virtual
 * clock. Open claims the number on the bus, which keeps other ports out until Close. Write hands
 * bytes to the reader at once; its replies wait there until ReadByte fetches them.
 */
#include "sim/SimPort.h"

namespace tarvik::sim {

SimReader* SimBus::ReaderAt(int comNumber) const {
  auto it = ports_.find(comNumber);
  return it == ports_.end() ? nullptr : it->second;
}

void SimBus::MarkBusy(int comNumber, bool busy) { busy_[comNumber] = busy; }

bool SimBus::IsBusy(int comNumber) const {
  auto it = busy_.find(comNumber);
  return (it != busy_.end() && it->second) || claimed_.count(comNumber) != 0;
}

bool SimBus::Claim(int comNumber) {
  if (!Exists(comNumber) || IsBusy(comNumber)) return false;
  claimed_.insert(comNumber);
  return true;
}

bool SimPort::Open(int comNumber) {
  OpenAttempts.push_back(comNumber);
  // Releasing the current number first lets the port reopen it; a failed Open leaves the port
  // closed.
  Close();
  if (!bus_.Claim(comNumber)) return false;
  open_ = true;
  com_ = comNumber;
  micros_ = 0;
  return true;
}

void SimPort::Configure() { Purge(); }

void SimPort::Purge() {
  if (SimReader* reader = Reader()) reader->DiscardOutput();
}

void SimPort::Spend(uint64_t micros) {
  micros_ += micros;
  clock_.Advance(static_cast<uint32_t>(micros_ / 1000));
  micros_ %= 1000;
}

void SimPort::SpendBytes(size_t count) {
  if (!WireTiming || rate_ == 0) return;
  // Exact to the microsecond over many bytes: the fraction of a microsecond carries over.
  if (carryRate_ != rate_) {
    carry_ = 0;
    carryRate_ = rate_;
  }
  // At 9600 baud one byte gives 1041 microseconds and carries 6400, counted in 1/9600 microsecond.
  // That unit is why a new rate clears the carry.
  const uint64_t scaled = count * 10ull * 1000000ull + carry_;
  carry_ = scaled % rate_;
  Spend(scaled / rate_);
}

ReadResult SimPort::ReadByte(uint8_t& out) {
  if (!open_) return ReadResult::Error;
  SimReader* reader = Reader();
  while (reader) {
    auto b = reader->NextOutputByte();
    if (!b) break;
    if (WireTiming && b->StartsReply) Spend(CardDelayMicros);
    SpendBytes(1);
    // A garbled byte has already cost its wire time when it is dropped.
    if (b->Rate != rate_) {
      ++GarbledBytes;
      continue;
    }
    out = b->Value;
    return ReadResult::Byte;
  }
  // Nothing arrives within the port's read time-out.
  clock_.Advance(100);
  return ReadResult::Timeout;
}

bool SimPort::Write(const uint8_t* data, size_t length) {
  if (!open_) return false;
  SpendBytes(length);
  if (SimReader* reader = Reader()) reader->Receive(data, length, rate_);
  return true;
}

void SimPort::Close() {
  if (!open_) return;
  bus_.Release(com_);
  open_ = false;
}

}  // namespace tarvik::sim
