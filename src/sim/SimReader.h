#pragma once
// The simulated reader: the peer every test, demo and benchmark runs against. It takes the
// bytes the client writes (at the client's rate), answers only at its own current rate,
// and holds at most one card in its field.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "link/Frame.h"
#include "sim/MifareCard.h"

namespace tarvik::sim {

// One command as the reader received it, for tests that check command sequences.
struct ReceivedCommand {
  uint8_t Sequence;
  uint8_t Command;
  std::vector<uint8_t> Payload;
  uint32_t Rate;  // the client's rate when the frame arrived
};

// Faults, injected one at a time; each applies to the next reply (or, for CardGoneAfter
// and Silent, from now on).
enum class FaultKind {
  DropReply,        // the next reply is not sent
  CorruptByte,      // one byte of the next reply is flipped (FCS fails)
  NoiseBeforeFrame, // junk bytes go out before the next reply
  LateReply,        // a reply with the previous sequence number goes out first
  AskAgain,         // a status frame with value 1 instead of the next reply
  CardGoneAfter,    // the card leaves the field after `Count` more card commands
  Silent,           // the reader stops answering altogether
};

struct Fault {
  FaultKind Kind;
  int Count = 1;  // CardGoneAfter: commands until the card goes; AskAgain: how many times
};

class SimReader {
 public:
  explicit SimReader(uint32_t startRate = 115200);

  // Bytes the client wrote, at the client's current rate. Frames received at another rate
  // than the reader's are garbage to it and get no answer.
  void Receive(const uint8_t* data, size_t length, uint32_t clientRate);
  // The next byte the reader sends, if any.
  std::optional<uint8_t> NextOutput();
  size_t PendingOutput() const { return output_.size(); }

  // The card in the field.
  void PlaceCard(const MifareCard& card);
  void RemoveCard();
  MifareCard* Card() { return card_ ? &*card_ : nullptr; }

  void Inject(const Fault& fault);
  void ClearFaults();

  uint32_t Rate() const { return rate_; }
  void SetRate(uint32_t rate) { rate_ = rate; }
  // Serial number as the identification reply carries it in bytes 32..35 (LSB first).
  void SetSerial(uint32_t serial) { serial_ = serial; }
  // Whether command 1 with 02 07 really moves the reader to 115200 (false: a reader that
  // never switches).
  bool SwitchesRate = true;
  // Length of the identification reply payload (40 for a reader of this kind).
  size_t IdentifyLength = 40;

  // Keys of the reader's own key store, used by authentication modes 0 and 1.
  uint8_t ReaderKeys[32][6] = {};

  std::vector<ReceivedCommand> Log;
  // Called after every successful block write (the tool saves the image then).
  std::function<void()> OnBlockWritten;

 private:
  void HandleFrame(const uint8_t* data, size_t length);
  void SendReply(uint8_t sequence, uint8_t command, const uint8_t* payload, size_t length);

  FrameReceiver receiver_;
  std::deque<uint8_t> output_;
  std::optional<MifareCard> card_;
  std::vector<Fault> faults_;
  uint32_t rate_;
  uint32_t serial_ = 0x0001E240;
  uint8_t lastSequence_ = 0;
  bool silent_ = false;
  int cardGoneAfter_ = -1;
};

}  // namespace tarvik::sim
