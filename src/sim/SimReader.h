#pragma once
// The simulated reader: the peer every test, demo and benchmark runs against. It takes the
// bytes the client writes (at the client's rate), answers only at its own current rate,
// and holds at most one card in its field.
//
// Commands it serves (payload -> reply payload):
//   0  identify        none -> IdentifyLength bytes: 21..23 = 28 3 0, 32..35 serial LSB first
//   1  set rate        02 c -> none, sent at the old rate; then c = 3..7 selects 9600, 19200,
//                      38400, 57600, 115200 (only if SwitchesRate)
//   3  goodbye         none -> none
//   34 release         none -> none; the card in the field is halted
//   67 select aborted  none -> none
//   69 select          00 -> ATQA (2 bytes), SAK, UID; wakes a halted card
//   70 re-activate     none -> none; wakes a halted card
//   80 authenticate    mode, block, mask or key -> modes 0/1: the index of the reader key
//                      that worked; modes 2/3: none
//   81 read            block -> 16 bytes
//   82 write           block + 16 bytes -> none
// Anything that goes wrong is answered with a status frame (sequence, 42, status, FCS).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "link/Frame.h"
#include "sim/MifareCard.h"

namespace tarvik::sim {

// Status values of the reader's status frames.
namespace status {
inline constexpr uint8_t Again = 1;          // send the request again
inline constexpr uint8_t NoCard = 6;         // no card in the field
inline constexpr uint8_t CardSilent = 7;     // the card does not answer (halted after a failure)
inline constexpr uint8_t AuthRefused = 20;   // wrong key, unusable key B or corrupt access bytes
inline constexpr uint8_t ReadRefused = 21;   // not authenticated or the access conditions forbid it
inline constexpr uint8_t WriteRefused = 22;  // ditto, or block 0
inline constexpr uint8_t UnknownCommand = 30;
inline constexpr uint8_t BadLength = 31;     // payload length wrong for the command
inline constexpr uint8_t BadParameter = 32;  // e.g. an unknown authentication mode or rate
}  // namespace status

// One command as the reader received it, for tests that check command sequences. Every
// frame with a good FCS is logged, also those the reader ignores (sent at another rate
// than its own, or while it is silent): `Heard` tells them apart.
struct ReceivedCommand {
  uint8_t Sequence;
  uint8_t Command;
  std::vector<uint8_t> Payload;
  uint32_t Rate;  // the client's rate when the frame arrived
  bool Heard = true;
};

// Faults, injected one at a time; each applies to the next reply (or, for CardGoneAfter
// and Silent, from now on).
enum class FaultKind {
  DropReply,         // the next reply is not sent (the command is carried out)
  CorruptByte,       // one byte of the next reply is flipped (FCS fails)
  NoiseBeforeFrame,  // junk bytes go out before the next reply
  LateReply,         // a reply with the previous sequence number goes out first
  AskAgain,          // a status frame with value 1 instead of the next reply (the command
                     // is not carried out)
  CardGoneAfter,     // the card leaves the field after `Count` more card commands
  Silent,            // the reader stops answering altogether
  HollowRead,        // a read (HollowWrite: a write) of `Block`, any block when negative,
  HollowWrite,       // is not carried out and is answered with a bare status frame of
                     // `Status` (0 or 85: success, with no data; 6: no card, and so on)
};

struct Fault {
  FaultKind Kind;
  // CardGoneAfter: card commands until the card goes; the reply faults: how many replies
  // in a row are hit; the hollow ones: how many reads or writes of the block.
  int Count = 1;
  uint8_t Status = 0;  // the hollow ones only
  int Block = -1;      // the hollow ones only
  // The hollow ones only: of the reads or writes of the block, every `Every`th is hit
  // (the first one hit is the `Every`th); `Count` still counts the hits.
  int Every = 1;
  int Passed = 0;  // the reader's own count of the ones let through since the last hit
};

// A byte on its way to the client, with the rate it was sent at.
struct OutputByte {
  uint8_t Value;
  uint32_t Rate;
  bool StartsReply;  // first byte of an answer (the card's work happens before it)
};

class SimReader {
 public:
  explicit SimReader(uint32_t startRate = 115200);

  // Bytes the client wrote, at the client's current rate. Frames received at another rate
  // than the reader's are garbage to it and get no answer.
  void Receive(const uint8_t* data, size_t length, uint32_t clientRate);
  // The next byte the reader sends, if any.
  std::optional<uint8_t> NextOutput();
  // The next byte with its rate; a port at another rate sees garbage and drops it.
  std::optional<OutputByte> NextOutputByte();
  size_t PendingOutput() const { return output_.size(); }
  void DiscardOutput() { output_.clear(); }

  // The card in the field.
  void PlaceCard(const MifareCard& card);
  void RemoveCard();
  MifareCard* Card() { return card_ ? &*card_ : nullptr; }

  void Inject(const Fault& fault);
  void ClearFaults();
  bool IsSilent() const { return silent_; }

  uint32_t Rate() const { return rate_; }
  void SetRate(uint32_t rate) { rate_ = rate; }
  // Serial number as the identification reply carries it in bytes 32..35 (LSB first).
  void SetSerial(uint32_t serial) { serial_ = serial; }
  uint32_t Serial() const { return serial_; }
  // Whether command 1 with 02 07 really moves the reader to 115200 (false: a reader that
  // never switches).
  bool SwitchesRate = true;
  // Whether command 70 wakes whichever card lies in the field (true: a reader that runs a
  // whole select for it), not only the card selected last.
  bool ReactivateWakesAny = false;
  // Length of the identification reply payload (40 for a reader of this kind).
  size_t IdentifyLength = 40;

  // Keys of the reader's own key store, used by authentication modes 0 and 1.
  uint8_t ReaderKeys[32][6] = {};

  std::vector<ReceivedCommand> Log;
  // Called after every successful block write (the tool saves the image then).
  std::function<void()> OnBlockWritten;
  // Called before every command the reader hears, and when command 34 releases a card:
  // a stack of cards beside the reader swaps its cards by them.
  std::function<void()> BeforeCommand;
  std::function<void()> OnRelease;

 private:
  void HandleFrame(const uint8_t* data, size_t length);
  // Carries out one command; returns the reply payload or a status.
  struct Outcome {
    uint8_t Status = 0;  // 0: a normal reply with `Payload`
    std::vector<uint8_t> Payload;
  };
  Outcome Perform(uint8_t command, const uint8_t* payload, size_t length);
  Outcome Authenticate(const uint8_t* payload, size_t length);
  bool IsCardCommand(uint8_t command) const;
  void SendReply(uint8_t sequence, uint8_t command, const uint8_t* payload, size_t length);
  void SendStatus(uint8_t sequence, uint8_t value);
  // Queues bytes at the current rate; the first byte of an answer is marked.
  void Emit(const uint8_t* bytes, size_t length);
  int TakeReplyFault(FaultKind kind);
  // The hollow acknowledgement due for this command, if any (taken).
  std::optional<uint8_t> TakeHollowAck(uint8_t command, const uint8_t* payload, size_t length);

  FrameReceiver receiver_;
  uint32_t receiverRate_ = 0;
  std::deque<OutputByte> output_;
  std::optional<MifareCard> card_;
  std::vector<Fault> faults_;
  uint32_t rate_;
  uint32_t serial_ = 0x0001E240;
  uint8_t lastSequence_ = 0;
  bool silent_ = false;
  bool replyStarts_ = false;
  int cardGoneAfter_ = -1;
  std::vector<uint8_t> selectedUid_;  // the UID of the card selected last
};

}  // namespace tarvik::sim
