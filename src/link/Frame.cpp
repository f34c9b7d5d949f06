/*
 * Turns a request into the escaped bytes that go on the wire, and collects incoming bytes back
 * into frames. BuildFrame folds each byte into the FCS before escaping it and FrameReceiver folds
 * it after unescaping, so both registers run over the same values. The receiver keeps a partial
 * frame between calls of Feed.
 */
#include "link/Frame.h"

namespace tarvik {
namespace {

struct Writer {
  uint8_t* out;
  size_t capacity;
  size_t length = 0;
  bool overflow = false;

  void Raw(uint8_t b) {
    if (length < capacity)
      out[length++] = b;
    else
      overflow = true;
  }
  void Escaped(uint8_t b) {
    // The three markers are the highest byte values, so one comparison finds them: 0xFE goes out
    // as FF 01.
    if (b >= FrameStart) {
      Raw(FrameEscape);
      Raw(static_cast<uint8_t>(0xFF - b));
    } else {
      Raw(b);
    }
  }
};

}  // namespace

size_t BuildFrame(uint8_t sequence, uint8_t command, const uint8_t* payload, size_t payloadLength,
                  uint8_t* out, size_t capacity) {
  Writer w{out, capacity};
  uint16_t fcs = FcsInit;
  w.Raw(FrameStart);
  fcs = FcsFold(fcs, sequence);
  w.Escaped(sequence);
  fcs = FcsFold(fcs, command);
  w.Escaped(command);
  for (size_t i = 0; i < payloadLength; ++i) {
    fcs = FcsFold(fcs, payload[i]);
    w.Escaped(payload[i]);
  }
  fcs = static_cast<uint16_t>(~fcs);
  w.Escaped(static_cast<uint8_t>(fcs & 0xFF));
  w.Escaped(static_cast<uint8_t>(fcs >> 8));
  w.Raw(FrameEnd);
  return w.overflow ? 0 : w.length;
}

void FrameReceiver::Store(uint8_t value) {
  if (count_ >= FrameBufferSize) {
    state_ = State::Idle;  // over-long: dropped
    return;
  }
  buffer_[count_++] = value;
  fcs_ = FcsFold(fcs_, value);
}

bool FrameReceiver::Feed(uint8_t byte) {
  // Tested ahead of the state, because an FD inside a frame is always sent escaped: a raw one
  // starts afresh even after an escape.
  if (byte == FrameStart) {
    state_ = State::InFrame;
    count_ = 0;
    fcs_ = FcsInit;
    return false;
  }
  switch (state_) {
    case State::Idle:
      return false;
    case State::InFrame:
      if (byte == FrameEnd) {
        state_ = State::Idle;
        return true;
      }
      if (byte == FrameEscape) {
        state_ = State::Escape;
        return false;
      }
      Store(byte);
      return false;
    case State::Escape:
      if (byte <= 2) {
        // Set before Store, which goes to Idle when the buffer is full; the other order would
        // revive a dropped frame.
        state_ = State::InFrame;
        Store(static_cast<uint8_t>(0xFF - byte));
      } else {
        state_ = State::Idle;  // bad escape: the frame is abandoned
      }
      return false;
  }
  return false;
}

}  // namespace tarvik
