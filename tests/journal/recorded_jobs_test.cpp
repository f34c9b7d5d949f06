// The card jobs on a real register, through the observer the programs hand to the window:
// every job that writes has its record before the card is touched, a register that cannot
// be written keeps every card as it was, and a create asks before it issues a number again.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "JournalFixture.h"
#include "config/RegisterFacts.h"
#include "config/RegisterObserver.h"
#include "support/WindowFixture.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "NobodyFixture.h"
#endif

namespace tarvik::test {
namespace {

using form::MsgAnswer;
using form::MsgButtons;
using form::MsgKind;

constexpr uint8_t Sector = 3;
constexpr int NumberBlockNo = 12;
const Block16 Number12345{0x0C, 0x01, 0x59};

// Forwards to a real register and notes how many writes the reader had heard when each
// record was begun, and can take the register away just before a record is completed.
class WatchedRegister final : public CardRegister {
 public:
  WatchedRegister(CardRegister& real, SimWindow& w) : real_(real), w_(w) {}
  std::string Where() const override { return real_.Where(); }
  RegisterResult<RegisterStarted> Begin(const RegisterBegin& r) override {
    WritesAtBegin.push_back(w_.CountSince(0, cmd::Write));
    return real_.Begin(r);
  }
  RegisterResult<RegisterStarted> BeginNextCode(RegisterBegin r, const RegisterSeries& series,
                                                const NumberMaker& m) override {
    WritesAtBegin.push_back(w_.CountSince(0, cmd::Write));
    return real_.BeginNextCode(std::move(r), series, m);
  }
  RegisterResult<int64_t> NextCode(const RegisterSeries& series, const NumberMaker& m) override {
    return real_.NextCode(series, m);
  }
  RegisterResult<int> Settle(const RegisterSighting& seen) override { return real_.Settle(seen); }
  std::string Complete(int64_t id, RecordResult result, std::string_view message,
                       const RegisterCard& after) override {
    if (BeforeComplete) BeforeComplete();
    return real_.Complete(id, result, message, after);
  }
  RegisterResult<std::optional<RegisterIssue>> FindIssued(std::string_view block) override {
    return real_.FindIssued(block);
  }
  RegisterResult<std::vector<RegisterRecord>> List(const RegisterFilter& f) override {
    return real_.List(f);
  }
  RegisterResult<RegisterHolder> IssuedHolder(std::string_view block,
                                              std::string_view uid) override {
    return real_.IssuedHolder(block, uid);
  }
  RegisterResult<std::optional<RegisterHolderCard>> FindHolderCard(
      const RegisterHolder& h) override {
    return real_.FindHolderCard(h);
  }

  std::vector<int> WritesAtBegin;
  std::function<void()> BeforeComplete;

 private:
  CardRegister& real_;
  SimWindow& w_;
};

struct Job {
  const char* Name;
  std::string_view Recorded;
  int Sector;  // the sector its identification looks at
  std::function<void(SimWindow&)> Prepare;
  std::function<void(TMainWindow&)> Run;
};

void WorkCard(SimWindow& w) {
  w.PlaceFresh1K();
  w.MakeWorkSector(Sector, Number12345);
}
void FreshCard(SimWindow& w) { w.PlaceFresh1K(); }

const Job Jobs[] = {
    {"create", register_job::Create, Sector, FreshCard, [](TMainWindow& w) { w.Button15Click(); }},
    {"delete", register_job::Delete, Sector, WorkCard, [](TMainWindow& w) { w.Button3Click(); }},
    {"programming card", register_job::ProgrammingCard, ServiceSector, FreshCard,
     [](TMainWindow& w) { w.Button14Click(); }},
    {"init card, new reader", register_job::InitCardNew, ServiceSector, FreshCard,
     [](TMainWindow& w) { w.Button9Click(w.Button9); }},
    {"init card, system reader", register_job::InitCardSystem, Sector, WorkCard,
     [](TMainWindow& w) { w.Button9Click(w.Button5); }},
    {"D card", register_job::DCard, ServiceSector, FreshCard,
     [](TMainWindow& w) { w.Button8Click(); }},
};

class RecordedJobs : public RegisterBackendTest, public SimWindow {
 protected:
  void SetUp() override {
    RegisterBackendTest::SetUp();
    real_ = Open();
    watched_ = std::make_unique<WatchedRegister>(*real_, *this);
    recorder_ = std::make_unique<RegisterObserver>(
        watched_.get(), "", Window, [this](const std::string& q) {
          return Window.ShowMessage(MsgKind::Warning, q, MsgButtons::OkCancel) == MsgAnswer::Ok;
        });
    Window.SetJobObserver(recorder_.get());
    SetKey(TestSystemKeyText);
    SetWorkSector(Sector);
    SetEntries(12, 345, "00.00.00.00.00.00.00.00");
  }
  // The code the window offers beside "Код", asked for as the window asks (on the creation
  // page, with the settings collected).
  int64_t OfferedCode() {
    Window.PageControl1Change(Window.ActivePage);
    const RegisterResult<int64_t> next =
        real_->NextCode(SeriesOf(Window.PlanWorkCardNumber(0)),
                        [this](int64_t code) { return NextCodeNumber(Window, code); });
    EXPECT_TRUE(next) << next.Error;
    return next ? *next.Value : -1;
  }
  std::vector<RegisterRecord> Records() {
    RegisterResult<std::vector<RegisterRecord>> all = real_->List({});
    EXPECT_TRUE(all) << all.Error;
    return all ? *all.Value : std::vector<RegisterRecord>{};
  }

  std::unique_ptr<journal::SqlRegister> real_;
  std::unique_ptr<WatchedRegister> watched_;
  std::unique_ptr<RegisterObserver> recorder_;
};

TEST_P(RecordedJobs, EveryWritingJobIsRecordedBeforeItsFirstWriteAndCompletedAfter) {
  for (const Job& job : Jobs) {
    SCOPED_TRACE(job.Name);
    Op.Clear();
    watched_->WritesAtBegin.clear();
    job.Prepare(*this);
    const int writesBefore = CountSince(0, cmd::Write);

    job.Run(Window);

    ASSERT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
    ASSERT_EQ(watched_->WritesAtBegin, std::vector<int>{writesBefore});
    EXPECT_GT(CountSince(0, cmd::Write), writesBefore);
    const RegisterRecord r = Records().front();
    EXPECT_EQ(r.Job, job.Recorded);
    EXPECT_EQ(r.Uid, "1A2B3C4D");
    EXPECT_TRUE(r.Completed);
    EXPECT_EQ(r.Outcome, "OK");
    EXPECT_EQ(r.After.Kind, Panel1());
    EXPECT_EQ(r.Before.WorkSector, job.Sector);
  }
  // A create records the number it wrote; a delete the number it withdrew, by its block.
  const std::vector<RegisterRecord> all = Records();
  const RegisterRecord& create = all[5];
  const RegisterRecord& remove = all[4];
  ASSERT_TRUE(create.Number && remove.Number);
  EXPECT_EQ(create.Number->Number, "012/00345");
  EXPECT_EQ(create.Number->Block, "0C015900000000000000000000000000");
  // And what the controller receives for it, Wiegand 26 being the form's format.
  EXPECT_EQ(create.Number->ControllerDecimal, "786777");
  EXPECT_EQ(create.Number->ControllerHex, "0x0C0159");
  EXPECT_EQ(remove.Number->ControllerHex, "0x0C0159");
  EXPECT_EQ(create.Before.Kind, "Clean card");
  // The kinds as codes, as identification answered them.
  EXPECT_EQ(create.Before.KindCode, register_kind::Transport);
  EXPECT_EQ(create.After.KindCode, register_kind::SystemKey);
  EXPECT_EQ(create.Result, RecordResult::Done);
  EXPECT_EQ(create.After.Number, "012/00345");
  EXPECT_EQ(remove.Number->Block, create.Number->Block);
  EXPECT_EQ(remove.Before.Number, "012/00345");
  EXPECT_EQ(remove.After.Kind, "Clean card");
  EXPECT_FALSE(all[0].Number);  // the D card carries none
}

// A job that wrote nothing leaves no record; one whose write failed is recorded as such.
TEST_P(RecordedJobs, RefusedJobsLeaveNoRecordAndFailedOnesSaySo) {
  PlaceFresh1K();
  MakeProgrammingSector();
  Window.Button15Click();  // "!!! Это карта программирования !!!"
  EXPECT_TRUE(Records().empty());

  PlaceFresh1K();
  Reader.Inject({sim::FaultKind::HollowWrite, 1, 0, TrailerBlock(Sector)});
  Window.Button15Click();
  const std::vector<RegisterRecord> all = Records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Outcome, "Ошибка записи");
  EXPECT_EQ(all[0].Result, RecordResult::Failed);
  // A failed create leaves its number free.
  RegisterResult<std::optional<RegisterIssue>> issued = real_->FindIssued(all[0].Number->Block);
  ASSERT_TRUE(issued);
  EXPECT_FALSE(*issued.Value);
}

// The card leaves the reader, or the reader goes silent, once a create has sent writes: the
// record is "не подтверждено" and its number counts as out (the next code passes over it),
// until a check or a delete reads the card and settles it by the number the card bears.
TEST_P(RecordedJobs, ACardNotReadBackIsOutUntilItIsReadAgain) {
  const auto check = [](TMainWindow& w) { w.Button2Click(); };
  const auto remove = [](TMainWindow& w) { w.Button3Click(); };
  struct Case {
    const char* What;
    int Writes;   // made before the card goes (a fresh card gets the trailer, then the number)
    bool Silent;  // the reader stops answering instead
    std::function<void(TMainWindow&)> ReadAgain;
    RecordResult Settled;
    bool StillOut;
  };
  const Case cases[] = {
      {"gone before the number", 1, false, check, RecordResult::Failed, false},
      {"gone before the read-back", 2, false, check, RecordResult::Done, true},
      {"silent before the read-back", 2, true, check, RecordResult::Done, true},
      {"gone before the read-back, then deleted", 2, false, remove, RecordResult::Done, false},
  };
  int64_t code = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    code += 10;
    const std::vector<uint8_t> uid{0x0A, 0x0B, 0x0C, static_cast<uint8_t>(code)};
    Op.Clear();
    Reader.ClearFaults();
    PlaceFresh1K(uid);
    SetEntries(12, code, "00.00.00.00.00.00.00.00");
    std::optional<sim::MifareCard> left;
    int writes = 0;
    Reader.OnBlockWritten = [&] {
      if (++writes != c.Writes) return;
      left = *Reader.Card();
      Reader.Inject({c.Silent ? sim::FaultKind::Silent : sim::FaultKind::CardGoneAfter, 0});
    };
    Window.Button15Click();
    Reader.OnBlockWritten = nullptr;
    ASSERT_TRUE(left);
    EXPECT_EQ(Window.LastJob().Outcome.Result, JobResult::Failed);

    const RegisterRecord made = Records().front();
    ASSERT_TRUE(made.Number);
    EXPECT_EQ(made.Result, RecordResult::Unconfirmed);
    EXPECT_EQ(made.Outcome, "не подтверждено");
    const std::string block = made.Number->Block;
    RegisterResult<std::optional<RegisterIssue>> out = real_->FindIssued(block);
    ASSERT_TRUE(out && *out.Value) << out.Error;
    EXPECT_EQ((*out.Value)->Uid, made.Uid);
    EXPECT_EQ(OfferedCode(), code + 1);

    Reader.ClearFaults();
    PlaceCard(*left);
    Op.Clear();
    c.ReadAgain(Window);
    for (const std::string& text : Op.Texts()) EXPECT_EQ(text, "OK");
    std::optional<RegisterRecord> settled;
    for (const RegisterRecord& r : Records())
      if (r.Id == made.Id) settled = r;
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->Result, c.Settled);
    EXPECT_EQ(settled->Outcome,
              c.Settled == RecordResult::Done ? RegisterSettledDone : RegisterSettledFailed);
    EXPECT_FALSE(settled->SettledUtc.empty());
    out = real_->FindIssued(block);
    ASSERT_TRUE(out) << out.Error;
    EXPECT_EQ(out.Value->has_value(), c.StillOut);
  }
}

// A reading that did not open the work sector, or that looked at another sector, settles
// nothing: the number stays out.
TEST_P(RecordedJobs, OnlyAReadingOfTheSectorWrittenSettles) {
  PlaceFresh1K();
  Reader.OnBlockWritten = [&] { Reader.Inject({sim::FaultKind::CardGoneAfter, 0}); };
  Window.Button15Click();  // gone after the trailer: its sector now opens with the system key
  Reader.OnBlockWritten = nullptr;
  ASSERT_EQ(Records().front().Result, RecordResult::Unconfirmed);
  const std::string block = Records().front().Number->Block;
  struct Reading {
    const char* What;
    std::function<void()> Prepare;
  };
  const Reading readings[] = {
      {"no card", [] {}},
      {"another work sector",
       [&] {
         PlaceFresh1K();
         SetWorkSector(Sector + 1);
       }},
      {"a key that does not open it",
       [&] {
         PlaceFresh1K();
         MakeWorkSector(Sector, Number12345, Key6{1, 2, 3, 4, 5, 6});
         SetWorkSector(Sector);
       }},
  };
  for (const Reading& r : readings) {
    SCOPED_TRACE(r.What);
    r.Prepare();
    Window.Button2Click();
    EXPECT_EQ(Records().front().Result, RecordResult::Unconfirmed);
    EXPECT_TRUE(real_->FindIssued(block).Value.value());
  }
}

// A create with the next code writes the next block of the numbers its settings make,
// however the facility was typed (Wiegand 26 keeps eight bits of it: 5, 261 and -251 are
// one), and passes over a block that other settings put out on a card.
TEST_P(RecordedJobs, TheNextCodeGoesByTheNumberBlockWritten) {
  const char* const zero = "00.00.00.00.00.00.00.00";
  struct Row {
    int64_t Facility;
    const char* Mask;
    bool Next;        // --code next; else code 0 as typed
    uint8_t Written;  // the last byte of the block 05 00 xx
  };
  const Row rows[] = {
      {5, zero, true, 0},
      {261, zero, true, 1},
      {-251, zero, true, 2},
      {5, "00.00.00.00.00.00.00.04", false, 4},  // code 0 with 4 in the mask: code 4's block
      {261, zero, true, 3},
      {-251, zero, true, 5},
  };
  Window.CutNumberAgreed = true;  // 261 and -251 do not fit: agreed once, as a series asks
  uint8_t card = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.Facility) + " " + row.Mask);
    recorder_->NextCode = row.Next;
    SetEntries(row.Facility, 0, row.Mask);
    PlaceFresh1K({0x0C, 0x0D, 0x0E, ++card});
    Op.Clear();
    Window.Button15Click();
    EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
    EXPECT_EQ(Block(NumberBlockNo), (Block16{0x05, 0x00, row.Written}));
  }
  SetEntries(261, 0, zero);
  EXPECT_EQ(OfferedCode(), 6);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordedJobs, ::testing::Values("sqlite", "postgres"),
                         BackendName);

class RecordedCreates : public RecordedJobs {};

TEST_P(RecordedCreates, ANumberOutOnACardIsAskedAboutAndCancelWritesNothing) {
  SetEnv("TZ", "MSK-3");
  tzset();
  PlaceFresh1K({0x0A, 0x0B, 0x0C, 0x0D});
  Window.Button15Click();
  ASSERT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  const std::string issuedAt = Records().front().TimeUtc;
  const sim::MifareCard first = Card();

  SetEntries(12, 345, "00.00.00.00.00.00.00.00");
  PlaceFresh1K();
  Op.Clear();
  Op.Answers = {MsgAnswer::Cancel};
  const auto before = Memory();
  const size_t mark = LogMark();
  Window.Button15Click();

  ASSERT_EQ(Op.Messages.size(), 1u);
  EXPECT_EQ(Op.Messages[0].Kind, MsgKind::Warning);
  EXPECT_EQ(Op.Messages[0].Buttons, MsgButtons::OkCancel);
  EXPECT_EQ(Op.Messages[0].Text, "Номер 012/00345 уже выпущен: карта 0A0B0C0D, " +
                                     LocalTimeText(issuedAt) + ", станция " +
                                     journal::StationName() +
                                     ". Выпустить ещё одну карту с этим номером?");
  EXPECT_EQ(CountSince(mark, cmd::Write), 0);
  EXPECT_EQ(Memory(), before);
  EXPECT_EQ(Window.LastJob().Outcome.Result, JobResult::Refused);
  EXPECT_EQ(Window.CSpinEdit4.Value(), 345);
  EXPECT_EQ(Records().size(), 1u);

  // OK issues it again, with a record of its own.
  Op.Clear();
  Op.Answers = {MsgAnswer::Ok};
  Window.Button15Click();
  EXPECT_EQ(Op.Texts().back(), "OK");
  EXPECT_EQ(Block(NumberBlockNo), Number12345);
  EXPECT_EQ(Records().size(), 2u);

  // Withdrawn from the second card, the number is still out on the first: asked again.
  Window.Button3Click();
  SetEntries(12, 345, "00.00.00.00.00.00.00.00");
  PlaceFresh1K({0x55, 0x66, 0x77, 0x88});
  Op.Clear();
  Op.Answers = {MsgAnswer::Cancel};
  Window.Button15Click();
  ASSERT_EQ(Op.Messages.size(), 1u);
  EXPECT_NE(Op.Messages[0].Text.find("карта 0A0B0C0D"), std::string::npos) << Op.Messages[0].Text;

  // Withdrawn from both, it goes out again without a question.
  PlaceCard(first);
  Window.Button3Click();
  SetEntries(12, 345, "00.00.00.00.00.00.00.00");
  PlaceFresh1K({0x55, 0x66, 0x77, 0x88});
  Op.Clear();
  Window.Button15Click();
  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(Block(NumberBlockNo), Number12345);
  UnsetEnv("TZ");
  tzset();
}

TEST(LocalTimeText, UtcTimesShownInTheMachinesZone) {
  SetEnv("TZ", "MSK-3");
  tzset();
  EXPECT_EQ(LocalTimeText("2026-12-15T07:22:05.123Z"), "15.12.2026 10:22");
  EXPECT_EQ(LocalTimeText("2026-12-31T22:00:00Z"), "01.01.2027 01:00");
  EXPECT_EQ(LocalTimeText("yesterday"), "yesterday");
  UnsetEnv("TZ");
  tzset();
}

// The next free code is taken when the record is begun, and that code is what the card gets,
// whether the card is clean (trailer first) or already a work card (number block first).
TEST_P(RecordedCreates, TheNextCodeIsTheOneWrittenOnTheCard) {
  recorder_->NextCode = true;
  ASSERT_TRUE(real_->Begin(
      {register_job::Create, "01020304", {}, RegisterNumber{12, 7, "", "012/00007", "0C0007"}}));
  EXPECT_EQ(OfferedCode(), 8);

  PlaceFresh1K();
  Window.Button15Click();
  EXPECT_EQ(Block(NumberBlockNo), (Block16{0x0C, 0x00, 0x08}));
  EXPECT_EQ(Window.CSpinEdit4.Value(), 9);  // the increment follows the code written

  PlaceFresh1K({0x0A, 0x0B, 0x0C, 0x0D});
  MakeWorkSector(Sector, Number12345);
  Window.CSpinEdit4.SetValue(0);
  Window.Button15Click();
  EXPECT_EQ(Block(NumberBlockNo), (Block16{0x0C, 0x00, 0x09}));
  const std::vector<RegisterRecord> all = Records();
  EXPECT_EQ(all[0].Number->Code, 9);
  EXPECT_EQ(all[0].After.Code, 9);
  EXPECT_EQ(all[1].Number->Code, 8);

  // A next code the field cannot hold: refused before anything is written.
  ASSERT_TRUE(real_->Begin({register_job::Create,
                            "01020304",
                            {},
                            RegisterNumber{12, 65535, "", "012/65535", "0CFFFF"}}));
  PlaceFresh1K();
  Op.Clear();
  const auto before = Memory();
  const size_t mark = LogMark();
  Window.Button15Click();
  ASSERT_EQ(Op.Messages.size(), 1u);
  EXPECT_NE(Op.Messages[0].Text.find("65536"), std::string::npos) << Op.Messages[0].Text;
  EXPECT_EQ(CountSince(mark, cmd::Write), 0);
  EXPECT_EQ(Memory(), before);
}

// The register gone between the write and the completion: the card is written, the operator
// warned, and the record stays incomplete.
TEST_P(RecordedCreates, ARecordThatCannotBeCompletedWarnsAndStaysIncomplete) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the SQLite file is taken away";
#ifdef _WIN32
  // A file open in SQLite cannot be moved on Windows: it is made read-only instead.
  namespace fs = std::filesystem;
  const auto takeAway = [&] {
    fs::permissions(where_, fs::perms::owner_write, fs::perm_options::remove);
  };
  const auto giveBack = [&] {
    fs::permissions(where_, fs::perms::owner_write, fs::perm_options::add);
  };
#else
  const std::string moved = where_ + ".away";
  const auto takeAway = [&] { ASSERT_EQ(std::rename(where_.c_str(), moved.c_str()), 0); };
  const auto giveBack = [&] { ASSERT_EQ(std::rename(moved.c_str(), where_.c_str()), 0); };
#endif
  watched_->BeforeComplete = takeAway;
  PlaceFresh1K();
  Window.Button15Click();
  ASSERT_EQ(Op.Messages.size(), 2u);
  EXPECT_EQ(Op.Messages[1].Text, "OK");
  EXPECT_EQ(Op.Messages[0].Kind, MsgKind::Warning);
  EXPECT_EQ(Op.Messages[0].Text.rfind("Запись журнала карт осталась незавершённой: Журнал карт "
                                      "недоступен (" +
                                          where_ + ")",
                                      0),
            0u)
      << Op.Messages[0].Text;
  EXPECT_EQ(Block(NumberBlockNo), Number12345);
  EXPECT_EQ(Window.LastJob().Outcome.Result, JobResult::Done);
  giveBack();
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].Outcome, RegisterIncomplete);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordedCreates, ::testing::Values("sqlite"), BackendName);

#ifndef _WIN32
// Runs every writing job against a read-only register file: returns what went wrong, empty
// when nothing was written and each job named the register; then, writable again, a create
// goes through.
std::string ReadOnlyJobs(const std::string& dir) {
  const std::string path = dir + "/journal.sqlite3";
  journal::Location where;
  std::string error;
  if (!journal::ParseLocation(path, where, error)) return error;
  journal::SqlRegister reg(where);
  if (std::string e = reg.Open(); !e.empty()) return e;
  SimWindow w;
  RegisterObserver recorder(&reg, "", w.Window, [](const std::string&) { return true; });
  w.Window.SetJobObserver(&recorder);
  w.SetKey(TestSystemKeyText);
  w.SetWorkSector(Sector);
  for (const std::string& f : {path, path + "-wal", path + "-shm"}) chmod(f.c_str(), 0444);
  chmod(dir.c_str(), 0555);
  for (const Job& job : Jobs) {
    w.Op.Clear();
    job.Prepare(w);
    const auto before = w.Memory();
    const size_t mark = w.LogMark();
    job.Run(w.Window);
    if (w.CountSince(mark, cmd::Write) != 0 || w.Memory() != before)
      return std::string(job.Name) + ": the card was written";
    if (w.Op.Messages.size() != 1 ||
        w.Op.Messages[0].Text.rfind("Журнал карт недоступен (" + path + ")", 0) != 0)
      return std::string(job.Name) + ": " +
             (w.Op.Messages.empty() ? "nothing said" : w.Op.Messages[0].Text);
  }
  chmod(dir.c_str(), 0755);
  for (const std::string& f : {path, path + "-wal", path + "-shm"}) chmod(f.c_str(), 0644);
  w.Op.Clear();
  w.SetEntries(1, 2, "00");
  w.PlaceFresh1K();
  w.Window.Button15Click();
  if (w.Op.Texts() != std::vector<std::string>{"OK"}) return "after: not OK";
  RegisterResult<std::vector<RegisterRecord>> all = reg.List({});
  if (!all || all.Value->size() != 1) return "after: not one record";
  return {};
}

// Root writes read-only files regardless: as root the jobs run as "nobody".
TEST(RecordedJobsReadOnly, NothingIsWrittenAndTheRegisterIsNamedThenItRecovers) {
  TempDir dir;
  EXPECT_EQ(RunAsNobody(dir.Path(), ReadOnlyJobs), "");
}
#endif

}  // namespace
}  // namespace tarvik::test
