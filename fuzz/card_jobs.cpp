// The card jobs end to end, with the reader's answers chosen by the input. The window's own
// logic runs identify, check, create, delete, dump, the programming card (made and loaded),
// the initialization cards and the D card against a simulated reader and card; for every
// command it sends, the input says whether the reader answers honestly, answers with a
// status or a reply of its own making (well framed: right sequence, FCS and escaping), does
// the command and loses the answer, never hears it, or the card leaves the field. The
// simulated card is the truth about what was really written.
//
// After every job:
//   - the job sent a bounded number of commands;
//   - a job that says it is done had every write it sent acknowledged, and, when the card
//     answered for itself from the first write on, holds every data block as written;
//   - every write carried a block and bytes the job means to write (worked out here from
//     the form), and every byte of the card is as it was or as the job means it to be;
//   - a job that only reads sent no write, nor did a job whose write the observer refused;
//   - a programming or D card is not written by a job that must leave it alone (create, the
//     initialization cards, the other service card), when the reader answered every command
//     but the reads as the card did: a read that fails is no licence to write;
//   - the observer heard the end of every writing job once, told whether it wrote.
//
// Seeds: with TARVIK_FUZZ_SEED_DIR set, the target first records honest sessions (every
// card kind with every job, and once per write with that write acknowledged but not made)
// into that folder, each answer spelt out so that mutations reach statuses, lengths and
// payloads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "config/ProgrammingBlocks.h"
#include "link/Frame.h"
#include "link/ZuvarLib.h"
#include "sim/MifareCard.h"
#include "sim/SimReader.h"

namespace {

using namespace tarvik;

// --- the input ---

// Read from the front; past its end every choice is 0, an honest reader.
class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Exhausted() const { return pos_ >= size_; }

  // While seeds are made: the choices that replay this session.
  std::vector<uint8_t>* Recording = nullptr;
  // While seeds are made: the write (counted from 0) acknowledged without being made.
  int HollowWrite = -1;
  // While seeds are made: the first of two reads in a row (counted from 0) answered with
  // status 6, the card untouched.
  int FailedRead = -1;
  void Note(uint8_t b) {
    if (Recording) Recording->push_back(b);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// What the reader does with one command: the low three bits of the choice byte.
enum Action : uint8_t {
  Honest = 0,      // the simulated reader carries the command out and answers
  Lost = 1,        // carried out; the answer never comes
  Unheard = 2,     // not carried out, no answer
  Status = 3,      // a status frame with the next byte
  Reply = 4,       // a reply frame: length in the next byte, then the payload
  OtherReply = 5,  // the same under the command code of the next byte
  CardMoves = 6,   // the card leaves the field (or comes back); then the choice is made again
  WriteFails = 7,  // the port's write fails; nothing reaches the reader
};
inline constexpr uint8_t ActionMask = 0x07;
inline constexpr uint8_t Performed = 0x08;  // Status, Reply, OtherReply: carried out as well
inline constexpr uint8_t Stale = 0x10;      // a frame with the previous sequence goes first
inline constexpr uint8_t Slow = 0x20;       // each byte of the answer takes the next byte's ms
// The reader hears nothing from this command on, for as many commands as the next byte
// says: a lost reader, its search and a rate switch are one mutation away.
inline constexpr uint8_t Deaf = 0x40;

// No job may talk for ever. The longest honest job, a 4K dump, sends about 160 frames; a
// card command is sent at most four times and a lost reader costs one search (5 rates and
// 3 switches) per command, so ten times that covers every fault. A search that finds
// nothing opens each of 255 ports once per command.
inline constexpr size_t MaxFramesPerJob = 60000;
inline constexpr size_t MaxOpensPerJob = 256 * 4000;

using Block16 = std::array<uint8_t, 16>;

// A property that does not hold: named on stderr, then the fuzzer's crash.
void Check(bool property, const char* what) {
  if (property) return;
  std::fprintf(stderr, "card_jobs: %s\n", what);
  __builtin_trap();
}

struct ParsedFrame {
  uint8_t Sequence = 0;
  uint8_t Command = 0;
  std::vector<uint8_t> Payload;
};

// The first whole frame with a good FCS in `bytes`.
std::optional<ParsedFrame> ParseFrame(const uint8_t* bytes, size_t length) {
  FrameReceiver receiver;
  for (size_t i = 0; i < length; ++i) {
    if (!receiver.Feed(bytes[i])) continue;
    if (receiver.Length() < 4 || receiver.Fcs() != FcsGood) continue;
    const uint8_t* d = receiver.Data();
    return ParsedFrame{d[0], d[1], std::vector<uint8_t>(d + 2, d + receiver.Length() - 2)};
  }
  return std::nullopt;
}

std::vector<uint8_t> Frame(uint8_t sequence, uint8_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(2 * payload.size() + 16);
  out.resize(BuildFrame(sequence, command, payload.data(), payload.size(), out.data(), out.size()));
  return out;
}

// --- the reader, as the input makes it behave ---

class ScriptedReaderPort final : public SerialPort {
 public:
  ScriptedReaderPort(Script& script, sim::SimReader& reader, ManualTicks& clock)
      : script_(script), reader_(reader), clock_(clock) {}

  // One write command as it went out, and whether its answer said it was done.
  struct SentWrite {
    uint8_t Block = 0;
    Block16 Data{};
    bool Acknowledged = false;
  };
  std::vector<SentWrite> Writes;  // since the last NewJob
  // Every answer since the job's first write came from the card as it is.
  bool HonestSinceWrite = true;
  // Every command of the job but the reads was answered by the card as it is, in the field.
  bool HonestButReads = true;
  size_t Frames = 0;
  size_t Opens = 0;

  void NewJob() {
    Writes.clear();
    HonestSinceWrite = true;
    HonestButReads = true;
    Frames = 0;
    Opens = 0;
  }

  // The card as it really is, in the field or taken away.
  sim::MifareCard* Card() { return reader_.Card() ? reader_.Card() : (away_ ? &*away_ : nullptr); }

  bool Open(int comNumber) override {
    Check(++Opens <= MaxOpensPerJob, "a job kept opening ports");
    if (comNumber != 1 || open_) return false;
    open_ = true;
    out_.clear();
    return true;
  }
  void Configure() override {}
  void SetBaudRate(uint32_t) override {}
  void Purge() override { out_.clear(); }
  ReadResult ReadByte(uint8_t& byte) override {
    if (out_.empty()) {
      clock_.Advance(100);
      return ReadResult::Timeout;
    }
    byte = out_.front().first;
    clock_.Advance(out_.front().second);
    out_.pop_front();
    return ReadResult::Byte;
  }
  bool Write(const uint8_t* data, size_t length) override {
    Check(open_, "a write to a closed port");
    Check(++Frames <= MaxFramesPerJob, "a job kept sending commands");
    // The program frames every request correctly, whatever it was told before.
    const std::optional<ParsedFrame> request = ParseFrame(data, length);
    Check(request.has_value(), "a request that is not a well-formed frame");
    return Answer(*request, data, length);
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

 private:
  bool Answer(const ParsedFrame& request, const uint8_t* raw, size_t length) {
    const bool afterWrite = !Writes.empty();
    uint8_t choice = Unheard;
    if (deafFor_ > 0) {
      --deafFor_;
    } else {
      choice = script_.Next();
      while ((choice & ActionMask) == CardMoves) {
        if (afterWrite) HonestSinceWrite = false;
        HonestButReads = false;
        MoveCard();
        choice = script_.Next();
      }
      if (choice & Deaf) {
        deafFor_ = script_.Next();
        choice = Unheard;
      }
    }
    const uint8_t action = choice & ActionMask;
    SentWrite* write = nullptr;
    if (request.Command == cmd::Write) {
      Check(request.Payload.size() == 17, "a write command without block and 16 bytes");
      SentWrite w;
      w.Block = request.Payload[0];
      std::memcpy(w.Data.data(), request.Payload.data() + 1, 16);
      Writes.push_back(w);
      write = &Writes.back();
    }
    const int read = request.Command == cmd::Read ? reads_++ : -1;
    if (script_.Recording && script_.FailedRead >= 0 && read >= script_.FailedRead &&
        read < script_.FailedRead + 2) {
      // A reader that lost the card's answer: status 6, the card untouched.
      script_.Note(Status);
      script_.Note(ResultNoCard);
      for (uint8_t b : Frame(request.Sequence, StatusCommand, {ResultNoCard}))
        out_.emplace_back(b, 0);
      return true;
    }
    if (write && script_.Recording && script_.HollowWrite == static_cast<int>(Writes.size()) - 1) {
      // A reader that says "done" and did nothing: status 0, the card untouched.
      script_.Note(Status);
      script_.Note(0);
      write->Acknowledged = true;
      for (uint8_t b : Frame(request.Sequence, StatusCommand, {0})) out_.emplace_back(b, 0);
      return true;
    }
    if (action == WriteFails) {
      if (afterWrite) HonestSinceWrite = false;
      if (request.Command != cmd::Read) HonestButReads = false;
      return false;
    }

    std::vector<uint8_t> carriedOut;
    if (action == Honest || action == Lost || (choice & Performed)) {
      reader_.Receive(raw, length, reader_.Rate());
      while (const auto b = reader_.NextOutput()) carriedOut.push_back(*b);
    }

    std::vector<uint8_t> answer;
    if (choice & Stale)
      answer = Frame(static_cast<uint8_t>(request.Sequence - 1), request.Command, {});
    std::vector<uint8_t> made;
    switch (action) {
      case Honest:
        made = carriedOut;
        Spell(carriedOut);
        break;
      case Status:
        made = Frame(request.Sequence, StatusCommand, {script_.Next()});
        break;
      case Reply:
      case OtherReply: {
        const uint8_t command = action == Reply ? request.Command : script_.Next();
        std::vector<uint8_t> payload(script_.Next());
        for (uint8_t& b : payload) b = script_.Next();
        made = Frame(request.Sequence, command, payload);
        break;
      }
      default:  // Lost, Unheard: nothing comes
        break;
    }
    // An answer is the card's own when the card did the command and said just that.
    if (afterWrite && (carriedOut.empty() || made != carriedOut)) HonestSinceWrite = false;
    // The same for every command but the reads, and in good time.
    if (request.Command != cmd::Read &&
        (carriedOut.empty() || made != carriedOut || (choice & Slow)))
      HonestButReads = false;
    if (write) {
      const std::optional<ParsedFrame> reply = ParseFrame(made.data(), made.size());
      write->Acknowledged =
          reply && (reply->Command == request.Command ||
                    (reply->Command == StatusCommand && reply->Payload.size() == 1 &&
                     (reply->Payload[0] == 0 || reply->Payload[0] == 85)));
    }
    answer.insert(answer.end(), made.begin(), made.end());
    const uint8_t msPerByte = (choice & Slow) ? script_.Next() : 0;
    for (uint8_t b : answer) out_.emplace_back(b, msPerByte);
    return true;
  }

  // An honest answer written down as the choice that gives the same bytes, so that seeds
  // carry real statuses and payloads to mutate.
  void Spell(const std::vector<uint8_t>& honest) {
    if (!script_.Recording) return;
    const std::optional<ParsedFrame> reply = ParseFrame(honest.data(), honest.size());
    if (!reply) {
      script_.Note(Lost);
    } else if (reply->Command == StatusCommand && reply->Payload.size() == 1) {
      script_.Note(Status | Performed);
      script_.Note(reply->Payload[0]);
    } else if (reply->Payload.size() <= 255) {
      script_.Note(Reply | Performed);
      script_.Note(static_cast<uint8_t>(reply->Payload.size()));
      for (uint8_t b : reply->Payload) script_.Note(b);
    } else {
      script_.Note(Honest);
    }
  }

  void MoveCard() {
    if (reader_.Card()) {
      away_ = *reader_.Card();
      reader_.RemoveCard();
    } else if (away_) {
      reader_.PlaceCard(*away_);
      away_.reset();
    }
  }

  Script& script_;
  sim::SimReader& reader_;
  ManualTicks& clock_;
  std::optional<sim::MifareCard> away_;
  int deafFor_ = 0;
  int reads_ = 0;                                // read commands so far, while seeds are made
  std::deque<std::pair<uint8_t, uint8_t>> out_;  // byte, ms it takes
  bool open_ = false;
};

// --- the operator and the register, as the input makes them answer ---

class ScriptedOperator final : public form::Operator {
 public:
  explicit ScriptedOperator(Script& script) : script_(script) {}
  form::MsgAnswer Message(form::MsgKind, form::MsgButtons buttons, std::string_view text) override {
    Texts.emplace_back(text);
    if (buttons != form::MsgButtons::OkCancel) return form::MsgAnswer::Ok;
    script_.Note(0);
    return script_.Next() & 1 ? form::MsgAnswer::Cancel : form::MsgAnswer::Ok;
  }
  void RepaintNow() override {}
  std::vector<std::string> Texts;

 private:
  Script& script_;
};

class ScriptedObserver final : public JobObserver {
 public:
  explicit ScriptedObserver(Script& script) : script_(script) {}
  bool AboutToWrite(const JobStart&, std::string& reason) override {
    ++Asked;
    script_.Note(0);
    if ((script_.Next() & 0x0F) != 0x0F) return true;
    Refused = true;
    reason = "refused by the register";
    return false;
  }
  void Finished(const JobEnd&) override { ++Finishes; }
  int Asked = 0;
  int Finishes = 0;
  bool Refused = false;

 private:
  Script& script_;
};

// --- the session ---

inline constexpr Key6 ProgrammingKey{0x50, 0x52, 0x4F, 0x47, 0x31, 0x32};
inline constexpr Key6 DKey{0xD0, 0x0D, 0xD1, 0x1D, 0xD2, 0x2D};
inline constexpr Key6 SystemKey{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
inline constexpr Key6 OtherKey{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// Texts of the key box: exact, the box's own items, typos, an installation key, nothing.
const char* const KeyTexts[] = {
    "A1.B2.C3.D4.E5.F6",
    "FF.FF.FF.FF.FF.FF    // Default Key",
    "00.00.00.00.00.00    // No Key",
    "A0.A1.A2.A3.A4.A5     // Belvik default Key",
    "11.22.33.44.55.6",
    "50.52.4F.47.31.32",
    "D0.0D.D1.1D.D2.2D",
    "",
};
const char* const MaskTexts[] = {"00.00.00.00.00.00.00.00", "FF.FF.FF.FF.FF.FF.FF.FF",
                                 "12.34.56.78.9A.BC.DE.F0", "1"};

enum Job : uint8_t {
  Identify,
  Check_,
  Create,
  Delete,
  Dump,
  Load,
  MakeProgramming,
  InitNew,
  InitSystem,
  MakeD,
  Settings,
  JobCount
};

bool WritesCards(uint8_t job) {
  return job >= Create && job != Dump && job != Load && job != Settings;
}

// Whether `job` must leave a card whose sector 1 opens with the programming key (or, with
// `dCard`, the D key) unwritten: all but a delete and the job that makes that very card.
bool LeavesServiceCard(uint8_t job, bool dCard) {
  return job == Create || job == InitNew || job == InitSystem ||
         job == (dCard ? MakeProgramming : MakeD);
}

Block16 Trailer(const Key6& keyA, uint8_t generalPurpose, const Key6& keyB) {
  Block16 b{};
  std::memcpy(b.data(), keyA.data(), 6);
  b[6] = 0xFF;
  b[7] = 0x07;
  b[8] = 0x80;
  b[9] = generalPurpose;
  std::memcpy(b.data() + 10, keyB.data(), 6);
  return b;
}

Block16 Marker(uint8_t cell) {
  Block16 b{};
  std::memcpy(b.data(), InitMarker, sizeof InitMarker);
  b[15] = cell;
  return b;
}

Block16 Signature() {
  Block16 b{};
  std::memcpy(b.data(), DCardSignature, sizeof DCardSignature);
  return b;
}

void SetBlock(sim::MifareCard& card, int block, const Block16& bytes) {
  std::memcpy(card.Memory.data() + 16 * block, bytes.data(), 16);
}

// The card in the field at the start, by the first byte of the input.
std::optional<sim::MifareCard> MakeCard(uint8_t kind, uint8_t workSector) {
  const std::vector<uint8_t> uid{0x1A, 0x2B, 0x3C, 0x4D};
  sim::MifareCard card = sim::MifareCard::Fresh1K(uid);
  const uint8_t ws = static_cast<uint8_t>(workSector % 16);
  switch (kind % 11) {
    case 0:
      break;
    case 1:
      card = sim::MifareCard::Fresh4K(uid);
      break;
    case 2:  // a work card of this installation
    case 3:  // ... of another one
      SetBlock(card, TrailerBlock(ws),
               Trailer(kind % 11 == 2 ? SystemKey : OtherKey, 0xDD,
                       kind % 11 == 2 ? SystemKey : OtherKey));
      SetBlock(card, FirstDataBlock(ws), Block16{0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x05});
      break;
    case 4:
      SetBlock(card, 7, Trailer(ProgrammingKey, 0xDD, {}));
      SetBlock(card, 4, ConfigBlock{0, 1, 0x83, 0, 1, 24, 8, 0x51, SystemKey}.Encode());
      SetBlock(card, 5, TemplateBlock{{1, 2, 3, 4, 5, 6, 7, 8}, 12, 345}.Encode());
      break;
    case 5:
      SetBlock(card, 7, Trailer(DKey, 0xDD, {}));
      SetBlock(card, 4, Signature());
      SetBlock(card, 5, Signature());
      break;
    case 6:
      SetBlock(card, 4, Marker(0));
      break;
    case 7:
      SetBlock(card, TrailerBlock(ws), Trailer(SystemKey, 0xDD, SystemKey));
      SetBlock(card, FirstDataBlock(ws), Marker(0));
      break;
    case 8:
      card = sim::MifareCard::NonClassic(uid);
      break;
    case 9:
      card = sim::MifareCard::Fresh1K({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
      break;
    default:
      return std::nullopt;
  }
  return card;
}

// What a job may put on a card: for each block, the contents it means to write there.
using Intended = std::multimap<uint8_t, Block16>;

class Session {
 public:
  Session(Script& script, const InstallationKeys& keys)
      : script_(script), port_(script, reader_, clock_), op_(script), window_(lib_, op_, keys) {
    window_.SetJobObserver(&observer_);
  }

  void Run(uint8_t cardKind, uint8_t sector, uint8_t mode, uint8_t key, int recordJob) {
    if (auto card = MakeCard(cardKind, sector)) reader_.PlaceCard(*card);
    ApplyForm(sector, mode, key);
    window_.Start("");
    for (int jobs = 0; jobs < 8; ++jobs) {
      uint8_t job = 0;
      if (recordJob >= 0) {
        if (jobs > 0) break;
        job = static_cast<uint8_t>(recordJob);
        script_.Note(job);
      } else {
        if (script_.Exhausted()) break;
        job = script_.Next();
      }
      RunJob(static_cast<uint8_t>(job % JobCount));
    }
  }

 private:
  void ApplyForm(uint8_t sector, uint8_t mode, uint8_t key) {
    window_.ComboBox1.SetText(KeyTexts[key % std::size(KeyTexts)]);
    window_.CSpinEdit1.SetValue(sector % 40);
    window_.CheckBox1.Checked = (mode & 0x08) != 0;
    window_.ComboBox3.SetItemIndex(mode % 6);
    window_.ComboBox3Change();
    const int format = mode >> 4;
    if (format < 7) {
      window_.ComboBox2.SetItemIndex(format);
      window_.SelectRadio(window_.RadioButton1);
    } else {
      window_.SelectRadio(window_.RadioButton2);
      window_.CSpinEdit2.SetValue(format * 4);
      window_.CheckBox2.Checked = format & 1;
      window_.CheckBox3.Checked = format & 2;
    }
    window_.CSpinEdit3.SetValue(key);
    window_.CSpinEdit4.SetValue(sector * 257);
    window_.Edit1.Text = MaskTexts[(sector >> 6) % std::size(MaskTexts)];
  }

  // Worked out from the form, as the operator sees it, before the job starts.
  Intended IntendedWrites(uint8_t job) {
    Intended w;
    window_.CollectSettings();
    const Key6 system = lib_.Keys[SlotSystemKeyA].Key;
    const uint8_t ws = window_.Config.WorkSector;
    const uint8_t number = FirstDataBlock(ws);
    const uint8_t trailer = TrailerBlock(ws);
    const Block16 zeros{};
    switch (job) {
      case Create: {
        const PlannedNumber plan = window_.PlanWorkCardNumber();
        if (plan.Present) w.emplace(number, plan.Block);
        w.emplace(trailer, Trailer(system, MadeTrailerByte, system));
        break;
      }
      case Delete:
        w.emplace(number, zeros);
        w.emplace(static_cast<uint8_t>(number + 1), zeros);
        w.emplace(trailer, Trailer(TransportKey, WithdrawnTrailerByte, {}));
        w.emplace(4, zeros);
        w.emplace(5, zeros);
        w.emplace(7, Trailer(TransportKey, WithdrawnTrailerByte, {}));
        break;
      case MakeProgramming: {
        w.emplace(7, Trailer(window_.Installation.Programming, MadeTrailerByte, {}));
        w.emplace(ConfigBlockNumber, ConfigBlock::From(window_.Config, number, system).Encode());
        TemplateBlock t;
        TZuvarLib::ParseHexBytes(window_.Edit1.Text.c_str(), t.Mask.data(), 8);
        t.Facility = static_cast<uint8_t>(window_.CSpinEdit3.Value() & 0xFF);
        t.Code = static_cast<uint16_t>(window_.CSpinEdit4.Value());
        w.emplace(TemplateBlockNumber, t.Encode());
        break;
      }
      case InitNew:
        w.emplace(7, Trailer(TransportKey, MadeTrailerByte, TransportKey));
        w.emplace(4, Marker(window_.Config.Cell));
        break;
      case InitSystem:
        w.emplace(trailer, Trailer(system, MadeTrailerByte, system));
        w.emplace(number, Marker(window_.Config.Cell));
        break;
      case MakeD:
        w.emplace(7, Trailer(window_.Installation.D, MadeTrailerByte, {}));
        w.emplace(4, Signature());
        w.emplace(5, Signature());
        break;
      default:
        break;
    }
    return w;
  }

  static bool IsIntended(const Intended& intended, uint8_t block, const Block16& data) {
    const auto [from, to] = intended.equal_range(block);
    for (auto it = from; it != to; ++it)
      if (it->second == data) return true;
    return false;
  }

  void RunJob(uint8_t job) {
    if (job == Settings) {
      const uint8_t sector = script_.Next(), mode = script_.Next(), key = script_.Next();
      ApplyForm(sector, mode, key);
      return;
    }
    const bool writes = WritesCards(job);
    // Only the writing jobs collect the settings first; the others run on the form as is.
    const Intended intended = writes ? IntendedWrites(job) : Intended{};
    sim::MifareCard* card = port_.Card();
    const std::vector<uint8_t> before = card ? card->Memory : std::vector<uint8_t>{};
    // The card in the field is a programming or D card of this installation by the key
    // that opens its sector 1.
    const auto opensSector1With = [&](const Key6& key) {
      const sim::MifareCard* inField = reader_.Card();
      if (!inField || !inField->IsClassic() || !KeyIsSet(key)) return false;
      const uint8_t* trailer = inField->Memory.data() + 16 * 7;
      return std::memcmp(trailer, key.data(), 6) == 0 &&
             sim::MifareCard::DecodeAccess(trailer + 6).has_value();
    };
    const bool leaveAlone =
        (opensSector1With(window_.Installation.Programming) && LeavesServiceCard(job, false)) ||
        (opensSector1With(window_.Installation.D) && LeavesServiceCard(job, true));
    const int finishes = observer_.Finishes;
    observer_.Refused = false;
    op_.Texts.clear();
    port_.NewJob();

    switch (job) {
      case Identify:
        window_.IdentifyCard();
        break;
      case Check_:
        window_.Button2Click();
        break;
      case Create:
        // A disabled button cannot be pressed (mode 3 writes no number).
        if (!window_.Button15.Enabled) return;
        window_.Button15Click();
        break;
      case Delete:
        window_.Button3Click();
        break;
      case Dump:
        window_.Button7Click();
        break;
      case Load:
        if (!window_.Button1.Enabled) return;
        window_.Button1Click();
        break;
      case MakeProgramming:
        window_.Button14Click();
        break;
      case InitNew:
        window_.Button9Click(window_.Button9);
        break;
      case InitSystem:
        window_.Button9Click(window_.Button5);
        break;
      case MakeD:
        window_.Button8Click();
        break;
      default:
        return;
    }

    if (!writes || observer_.Refused)
      Check(port_.Writes.empty(),
            "a write from a job that only reads, or after the register said no");
    if (leaveAlone && port_.HonestButReads)
      Check(port_.Writes.empty(), "a programming or D card written by a job that must not");
    if (writes) {
      Check(observer_.Finishes == finishes + 1,
            "the register did not hear the end of the job once");
      Check(window_.HasLastJob(), "a writing job left no outcome");
      const JobEnd& end = window_.LastJob();
      if (!port_.Writes.empty())
        Check(end.Wrote, "writes went out but the job says it wrote nothing");
      // Done only when the last write of every block it wrote was acknowledged.
      if (end.Outcome.Result == JobResult::Done) {
        std::map<uint8_t, bool> last;
        for (const auto& w : port_.Writes) last[w.Block] = w.Acknowledged;
        for (const auto& [block, acknowledged] : last)
          Check(acknowledged, "done although a write was not acknowledged");
      }
      // Done, and the card read back honestly: every data block written is on the card
      // (trailers are judged by the keys that open them, not byte by byte).
      const sim::MifareCard* now = port_.Card();
      if (end.Outcome.Result == JobResult::Done && port_.HonestSinceWrite && now) {
        std::map<uint8_t, Block16> last;
        for (const auto& w : port_.Writes) last[w.Block] = w.Data;
        for (const auto& [block, data] : last) {
          if (sim::MifareCard::GroupOf(block) == 3 || 16u * block + 16 > now->Memory.size())
            continue;
          Check(std::memcmp(now->Memory.data() + 16 * block, data.data(), 16) == 0,
                "done, but a block read back honestly is not as written");
        }
      }
    }
    for (const std::string& text : op_.Texts)
      if (text == "OK" && writes)
        Check(window_.LastJob().Outcome.Result == JobResult::Done,
              "\"OK\" for a job that is not done");

    for (const auto& w : port_.Writes)
      Check(IsIntended(intended, w.Block, w.Data),
            "a write of a block or bytes the job does not mean");
    card = port_.Card();
    if (card && card->Memory.size() == before.size()) {
      for (size_t i = 0; i < before.size(); ++i) {
        const uint8_t now = card->Memory[i];
        if (now == before[i]) continue;
        const auto block = static_cast<uint8_t>(i / 16);
        bool meant = false;
        const auto [from, to] = intended.equal_range(block);
        for (auto it = from; it != to && !meant; ++it) meant = it->second[i % 16] == now;
        Check(meant, "a card byte neither as it was nor as the job means it");
      }
    }
  }

  Script& script_;
  ManualTicks clock_;
  sim::SimReader reader_;
  ScriptedReaderPort port_;
  TZuvarLib lib_{port_, clock_};
  ScriptedOperator op_;
  ScriptedObserver observer_{script_};
  TMainWindow window_;
};

// Header: card, work sector, number mode and format, key text (bit 7: no installation keys).
void RunSession(const uint8_t* data, size_t size, int recordJob = -1,
                std::vector<uint8_t>* recording = nullptr, int hollowWrite = -1,
                int failedRead = -1) {
  FrameSequence = 0;
  FailedCommands = 0;
  Script script(data, size);
  const uint8_t cardKind = script.Next(), sector = script.Next(), mode = script.Next(),
                key = script.Next();
  if (recording) {
    *recording = {cardKind, sector, mode, key};
    script.Recording = recording;
    script.HollowWrite = hollowWrite;
    script.FailedRead = failedRead;
  }
  InstallationKeys keys;
  if (!(key & 0x80)) keys = {ProgrammingKey, DKey};
  Session session(script, keys);
  session.Run(cardKind, sector, mode, key, recordJob);
}

void WriteSeeds(const char* folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Card kinds 0..10 with every job, on a few forms: work sector 2 with an incrementing
  // Wiegand 26 number; sector 0 in mode 1 with the MAD key as system key; sector 35 of a 4K
  // card in mode 2 with a mask. The first form once more with each write of the job (up to
  // three) acknowledged but not made, and with two reads in a row from the first, second or
  // third on answered with status 6.
  const uint8_t forms[][3] = {{2, 0x18, 0}, {0, 0x13, 3}, {0x9B, 0x26, 0},
                              {2, 0x18, 0}, {2, 0x18, 0}, {2, 0x18, 0},
                              {2, 0x18, 0}, {2, 0x18, 0}, {2, 0x18, 0}};
  for (uint8_t card = 0; card <= 10; ++card) {
    for (uint8_t job = 0; job < Settings; ++job) {
      for (size_t f = 0; f < std::size(forms); ++f) {
        if ((f == 2 && card != 1) || (f > 2 && f < 6 && !WritesCards(job))) continue;
        const uint8_t header[4] = {card, forms[f][0], forms[f][1], forms[f][2]};
        std::vector<uint8_t> seed;
        RunSession(header, sizeof header, job, &seed, f > 2 && f < 6 ? static_cast<int>(f) - 3 : -1,
                   f >= 6 ? static_cast<int>(f) - 6 : -1);
        const fs::path path =
            fs::path(folder) / ("seed-card" + std::to_string(card) + "-job" + std::to_string(job) +
                                "-form" + std::to_string(f));
        if (fs::exists(path, ec)) continue;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()),
                   static_cast<std::streamsize>(seed.size()));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("TARVIK_FUZZ_SEED_DIR")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunSession(data, size);
  return 0;
}
