#pragma once
// The reader's frame: FD, then sequence, command, payload and the complemented FCS-16
// (low byte first), each byte of them escaped, then FE. FD/FE/FF inside a frame go as
// FF followed by 255 minus the value.
#include <cstddef>
#include <cstdint>

namespace tarvik {

inline constexpr uint8_t FrameStart = 0xFD;
inline constexpr uint8_t FrameEnd = 0xFE;
inline constexpr uint8_t FrameEscape = 0xFF;
inline constexpr uint8_t StatusCommand = 42;
inline constexpr uint16_t FcsInit = 0xFFFF;
inline constexpr uint16_t FcsGood = 0xF0B8;  // residue over data plus the sent FCS
inline constexpr size_t FrameBufferSize = 512;

// Folds one byte into the FCS-16 register, bit by bit, with the reflected polynomial 0x8408.
constexpr uint16_t FcsFold(uint16_t fcs, uint8_t byte) {
  uint16_t x = static_cast<uint16_t>((fcs ^ byte) & 0xFF);
  for (int i = 0; i < 8; ++i)
    x = (x & 1) ? static_cast<uint16_t>((x >> 1) ^ 0x8408) : static_cast<uint16_t>(x >> 1);
  return static_cast<uint16_t>((fcs >> 8) ^ x);
}

inline uint16_t FcsOver(const uint8_t* data, size_t length, uint16_t fcs = FcsInit) {
  for (size_t i = 0; i < length; ++i) fcs = FcsFold(fcs, data[i]);
  return fcs;
}

// Builds the escaped frame for (sequence, command, payload) into `out`. Returns the frame
// length, or 0 when it would not fit in `capacity` bytes.
size_t BuildFrame(uint8_t sequence, uint8_t command, const uint8_t* payload, size_t payloadLength,
                  uint8_t* out, size_t capacity);

// Byte-at-a-time receiver: collects the unescaped bytes between FD and FE and keeps the
// FCS register over them. It does not judge the frame; callers check length, FCS and
// sequence. A second FD restarts, a bad escape or an over-long frame drops the frame.
class FrameReceiver {
 public:
  enum class State : uint8_t { Idle, InFrame, Escape };

  // Returns true when a FE closed a frame; Data()/Length()/Fcs() then describe it.
  bool Feed(uint8_t byte);
  void Reset() {
    state_ = State::Idle;
    count_ = 0;
    fcs_ = FcsInit;
  }

  State GetState() const { return state_; }
  const uint8_t* Data() const { return buffer_; }
  size_t Length() const { return count_; }
  uint16_t Fcs() const { return fcs_; }

 private:
  void Store(uint8_t value);

  uint8_t buffer_[FrameBufferSize] = {};
  size_t count_ = 0;
  uint16_t fcs_ = FcsInit;
  State state_ = State::Idle;
};

}  // namespace tarvik
