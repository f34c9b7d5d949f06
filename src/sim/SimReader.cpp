/*
 * Plays the reader's side of the serial protocol. Receive assembles frames and logs the valid
 * ones, HandleFrame applies injected faults around Perform, which works on the card, and the
 * answer is framed and queued as output bytes. All of this happens inside Receive; the caller then
 * collects the output byte by byte. The reader's rate decides which frames it hears and is stamped
 * on the bytes it sends, so client and reader must change rate together.
 */
#include "sim/SimReader.h"

#include <algorithm>
#include <cstring>

namespace tarvik::sim {
namespace {

// Returns 0 for an unknown code, which Perform turns into a refusal.
constexpr uint32_t RateOfCode(uint8_t code) {
  switch (code) {
    case 3:
      return 9600;
    case 4:
      return 19200;
    case 5:
      return 38400;
    case 6:
      return 57600;
    case 7:
      return 115200;
    default:
      return 0;
  }
}

// Leaves out the kinds handled elsewhere, so that a hollow fault waiting in the same list does not
// hold up the reply faults behind it.
bool IsReplyFault(FaultKind kind) {
  return kind != FaultKind::CardGoneAfter && kind != FaultKind::Silent &&
         kind != FaultKind::HollowRead && kind != FaultKind::HollowWrite;
}

// What a reader of this kind puts in the parts of its identification nobody examines.
constexpr char Model[] = "TARVIK-USB-MF SIM";

}  // namespace

SimReader::SimReader(uint32_t startRate) : rate_(startRate) {}

// The reader works on its own copy, woken in case the given card was halted. selectedUid_ stays as
// it was, so command 70 does not normally wake a card with another UID until command 69 has
// selected it.
void SimReader::PlaceCard(const MifareCard& card) {
  card_ = card;
  card_->Activate();
}

void SimReader::RemoveCard() { card_.reset(); }

void SimReader::Inject(const Fault& fault) {
  switch (fault.Kind) {
    case FaultKind::Silent:
      silent_ = true;
      break;
    case FaultKind::CardGoneAfter:
      // A negative count becomes 0, meaning gone at the next card command, because -1 stands for
      // no such fault.
      cardGoneAfter_ = std::max(0, fault.Count);
      break;
    default:
      if (fault.Count > 0) faults_.push_back(fault);
      break;
  }
}

void SimReader::ClearFaults() {
  faults_.clear();
  silent_ = false;
  cardGoneAfter_ = -1;
}

std::optional<uint8_t> SimReader::NextOutput() {
  auto b = NextOutputByte();
  if (!b) return std::nullopt;
  return b->Value;
}

std::optional<OutputByte> SimReader::NextOutputByte() {
  if (output_.empty()) return std::nullopt;
  OutputByte b = output_.front();
  output_.pop_front();
  return b;
}

void SimReader::Receive(const uint8_t* data, size_t length, uint32_t clientRate) {
  // A frame is only whole at one rate; bytes at a new rate start over.
  if (clientRate != receiverRate_) {
    receiver_.Reset();
    receiverRate_ = clientRate;
  }
  for (size_t i = 0; i < length; ++i) {
    if (!receiver_.Feed(data[i])) continue;
    if (receiver_.Length() < 4 || receiver_.Fcs() != FcsGood) continue;  // garbage: no answer
    const uint8_t* frame = receiver_.Data();
    const size_t n = receiver_.Length();
    ReceivedCommand logged{frame[0], frame[1], std::vector<uint8_t>(frame + 2, frame + n - 2),
                           clientRate};
    // Checked for each frame, since a frame may change rate_: later frames in the same call still
    // carry the old client rate and are logged as not heard.
    logged.Heard = !silent_ && clientRate == rate_;
    Log.push_back(logged);
    // The length passed on leaves out the two FCS bytes. The check above ensures at least a
    // sequence and a command byte.
    if (logged.Heard) HandleFrame(frame, n - 2);
  }
}

// Only the first reply fault in the list can be taken, so faults take effect in the order they
// were injected. NoiseBeforeFrame followed by CorruptByte, each with count 1, can hit one reply,
// because HandleFrame asks for them in that order; injected the other way round, they take two
// replies.
int SimReader::TakeReplyFault(FaultKind kind) {
  auto it = std::find_if(faults_.begin(), faults_.end(),
                         [](const Fault& f) { return IsReplyFault(f.Kind); });
  if (it == faults_.end() || it->Kind != kind) return 0;
  if (--it->Count <= 0) faults_.erase(it);
  return 1;
}

std::optional<uint8_t> SimReader::TakeHollowAck(uint8_t command, const uint8_t* payload,
                                                size_t length) {
  const FaultKind kind = command == 81 ? FaultKind::HollowRead : FaultKind::HollowWrite;
  if ((command != 81 && command != 82) || length < 1) return std::nullopt;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // A negative Block matches every block.
    if (it->Kind != kind || (it->Block >= 0 && it->Block != payload[0])) continue;
    // With Every at 3, two matching requests pass and the third is acknowledged without being
    // done. A request that passes here still counts for the matching faults further on.
    if (++it->Passed < it->Every) continue;
    it->Passed = 0;
    // Copied before the erase below, which destroys the fault.
    const uint8_t value = it->Status;
    if (--it->Count <= 0) faults_.erase(it);
    return value;
  }
  return std::nullopt;
}

bool SimReader::IsCardCommand(uint8_t command) const {
  return command == 34 || command == 67 || command == 69 || command == 70 || command == 80 ||
         command == 81 || command == 82;
}

void SimReader::HandleFrame(const uint8_t* data, size_t length) {
  const uint8_t sequence = data[0];
  const uint8_t command = data[1];
  const uint8_t* payload = data + 2;
  const size_t payloadLength = length - 2;

  // Runs before the card is looked at, so a card swapped by this hook is the one the command
  // meets.
  if (BeforeCommand) BeforeCommand();
  // Marks the next byte sent as the start of a reply, which lets the port charge the card's delay
  // once per command.
  replyStarts_ = true;
  // Asked again: the reader did not take the request, so nothing is carried out.
  if (TakeReplyFault(FaultKind::AskAgain)) {
    // Leaving here also keeps the card-gone countdown and lastSequence_ unchanged.
    SendStatus(sequence, status::Again);
    return;
  }

  // With a count of 2, two more card commands find the card and the third finds it gone.
  if (IsCardCommand(command) && cardGoneAfter_ >= 0) {
    if (cardGoneAfter_ == 0) {
      card_.reset();
      cardGoneAfter_ = -1;
    } else {
      --cardGoneAfter_;
    }
  }

  // A reader that says "done" without doing it: nothing reaches the card.
  if (const auto hollow = TakeHollowAck(command, payload, payloadLength)) {
    SendStatus(sequence, *hollow);
    lastSequence_ = sequence;
    return;
  }

  // The command is carried out before the reply faults are considered, so a dropped or damaged
  // reply does not undo its effect on the card. A client that repeats the request runs it a second
  // time.
  Outcome outcome = Perform(command, payload, payloadLength);

  if (TakeReplyFault(FaultKind::DropReply)) {
    // nothing goes out
  } else {
    if (TakeReplyFault(FaultKind::NoiseBeforeFrame)) {
      static constexpr uint8_t noise[] = {0x55, 0xFE, 0x00, 0xFF, 0x17, 0xAA};
      Emit(noise, sizeof noise);
    }
    if (TakeReplyFault(FaultKind::LateReply)) {
      // The stale answer goes out ahead of the real one under the previous command's sequence
      // number. If that equals the current one, the number below is used, and 0 wraps to 255.
      const uint8_t previous =
          lastSequence_ != sequence ? lastSequence_ : static_cast<uint8_t>(sequence - 1);
      if (outcome.Status)
        SendStatus(previous, outcome.Status);
      else
        SendReply(previous, command, outcome.Payload.data(), outcome.Payload.size());
    }
    const bool corrupt = TakeReplyFault(FaultKind::CorruptByte);
    // Marks where the real reply begins, so noise and a late reply queued before it are not the
    // ones damaged.
    const size_t before = output_.size();
    if (outcome.Status)
      SendStatus(sequence, outcome.Status);
    else
      SendReply(sequence, command, outcome.Payload.data(), outcome.Payload.size());
    if (corrupt) {
      // Flip the low bit of the first plain byte after the start: the frame still ends
      // where it did, but its FCS no longer matches.
      for (size_t i = before + 1; i < output_.size(); ++i) {
        // Flipping the low bit of a value below 0xFC keeps it below 0xFC: 0xFB becomes 0xFA. Bytes
        // following an escape are passed over.
        if (output_[i].Value < 0xFC && output_[i - 1].Value != FrameEscape) {
          output_[i].Value ^= 0x01;
          break;
        }
      }
    }
  }

  // The switch comes after the reply is queued, so the acknowledgement still leaves at the old
  // rate. Status 0 means Perform found two payload bytes and a known code, which makes payload[1]
  // valid.
  if (command == 1 && outcome.Status == 0 && SwitchesRate) {
    const uint32_t next = RateOfCode(payload[1]);
    if (next) rate_ = next;
  }
  lastSequence_ = sequence;
}

// A nonzero Status is sent as a status frame; otherwise the Payload, possibly empty, goes back
// under the command's own number.
SimReader::Outcome SimReader::Perform(uint8_t command, const uint8_t* payload, size_t length) {
  Outcome out;
  auto expect = [&](size_t n) {
    if (length == n) return true;
    out.Status = status::BadLength;
    return false;
  };
  switch (command) {
    case 0: {
      if (!expect(0)) break;
      out.Payload.assign(IdentifyLength, 0);
      // The bounds checks here and below keep the writes inside the payload if IdentifyLength is
      // small. The text is copied without its terminating zero.
      for (size_t i = 0; i < sizeof Model - 1 && i < 21 && i < IdentifyLength; ++i)
        out.Payload[i] = static_cast<uint8_t>(Model[i]);
      const uint8_t fixed[3] = {28, 3, 0};
      for (size_t i = 0; i < 3; ++i)
        if (21 + i < IdentifyLength) out.Payload[21 + i] = fixed[i];
      // The serial number goes out least significant byte first.
      for (size_t i = 0; i < 4; ++i)
        if (32 + i < IdentifyLength) out.Payload[32 + i] = static_cast<uint8_t>(serial_ >> (8 * i));
      break;
    }
    case 1:
      if (!expect(2)) break;
      if (payload[0] != 2 || RateOfCode(payload[1]) == 0) out.Status = status::BadParameter;
      break;
    case 3:
    case 67:
      expect(0);
      break;
    case 34:
      if (!expect(0)) break;
      // Without a card the release still succeeds, but OnRelease is not called.
      if (card_) {
        card_->Halt();
        if (OnRelease) OnRelease();
      }
      break;
    case 69:
      if (!expect(1)) break;
      if (payload[0] != 0) {
        out.Status = status::BadParameter;
      } else if (!card_) {
        out.Status = status::NoCard;
      } else {
        card_->Activate();  // WUPA: a halted card answers too
        // Remembered for command 70, which compares it with the card then on the reader.
        selectedUid_ = card_->Uid;
        out.Payload = {card_->Atqa[0], card_->Atqa[1], card_->Sak};
        out.Payload.insert(out.Payload.end(), card_->Uid.begin(), card_->Uid.end());
      }
      break;
    case 70:
      if (!expect(0)) break;
      // Re-activation wakes the card selected last, by its UID: a card put on the reader
      // since then does not answer to it, unless the reader wakes whichever card is there.
      if (!card_) {
        out.Status = status::NoCard;
      } else if (card_->Uid != selectedUid_ && !ReactivateWakesAny) {
        out.Status = status::CardSilent;
      } else {
        card_->Activate();
        selectedUid_ = card_->Uid;
      }
      break;
    case 80:
      // The exact length of 8 lets Authenticate read its mode, block and six key bytes without
      // further checks.
      if (expect(8)) out = Authenticate(payload, length);
      break;
    case 81: {
      if (!expect(1)) break;
      if (!card_) {
        out.Status = status::NoCard;
        break;
      }
      // Tested before reading, so that an already halted card is reported apart from a refusal. A
      // refused read halts the card, and the next one gets CardSilent.
      if (card_->Halted()) {
        out.Status = status::CardSilent;
        break;
      }
      uint8_t block[16];
      if (card_->Read(payload[0], block))
        out.Payload.assign(block, block + 16);
      else
        out.Status = status::ReadRefused;
      break;
    }
    case 82:
      // One block number and 16 data bytes.
      if (!expect(17)) break;
      if (!card_) {
        out.Status = status::NoCard;
      } else if (card_->Halted()) {
        out.Status = status::CardSilent;
      } else if (!card_->Write(payload[0], payload + 1)) {
        out.Status = status::WriteRefused;
      } else if (OnBlockWritten) {
        OnBlockWritten();
      }
      break;
    default:
      out.Status = status::UnknownCommand;
      break;
  }
  return out;
}

SimReader::Outcome SimReader::Authenticate(const uint8_t* payload, size_t) {
  Outcome out;
  const uint8_t mode = payload[0];
  const uint8_t block = payload[1];
  if (mode > 3) {
    out.Status = status::BadParameter;
    return out;
  }
  if (!card_) {
    out.Status = status::NoCard;
    return out;
  }
  if (card_->Halted()) {
    out.Status = status::CardSilent;
    return out;
  }
  // Bit 0 of the mode picks the key type, and modes 2 and 3 bring the key along: mode 1 is key B
  // from the reader's store, mode 2 a supplied key A.
  const bool keyB = (mode & 1) != 0;
  if (mode >= 2) {
    if (!card_->Authenticate(block, keyB, payload + 2)) out.Status = status::AuthRefused;
    return out;
  }
  // Reader-held keys: each index of the mask in turn, waking the card after every refusal.
  const uint32_t mask = static_cast<uint32_t>(payload[2]) | static_cast<uint32_t>(payload[3]) << 8 |
                        static_cast<uint32_t>(payload[4]) << 16 |
                        static_cast<uint32_t>(payload[5]) << 24;
  bool tried = false;
  for (uint8_t i = 0; i < 32; ++i) {
    if (!(mask >> i & 1)) continue;
    // A refusal halts the card, and without waking it every later key would fail unseen. After the
    // last refusal it stays halted.
    if (tried) card_->Activate();
    tried = true;
    if (card_->Authenticate(block, keyB, ReaderKeys[i])) {
      // Tells the client which stored key fitted: for a mask starting with byte 0x05, keys 0 and 2
      // are tried and the answer is 0 or 2.
      out.Payload = {i};
      return out;
    }
  }
  // A mask with no bit set tries nothing and counts as a bad parameter.
  out.Status = tried ? status::AuthRefused : status::BadParameter;
  return out;
}

void SimReader::SendReply(uint8_t sequence, uint8_t command, const uint8_t* payload,
                          size_t length) {
  uint8_t frame[2 * FrameBufferSize + 8];
  const size_t n = BuildFrame(sequence, command, payload, length, frame, sizeof frame);
  Emit(frame, n);
}

void SimReader::SendStatus(uint8_t sequence, uint8_t value) {
  SendReply(sequence, StatusCommand, &value, 1);
}

// Each byte keeps the rate in force when it was queued, so a later rate change does not affect
// output still waiting.
void SimReader::Emit(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    output_.push_back(OutputByte{bytes[i], rate_, replyStarts_});
    replyStarts_ = false;
  }
}

}  // namespace tarvik::sim
