// The search for the reader and the life of the link, against the simulated reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/ZuvarLib.h"
#include "sim/SimPort.h"
#include "sim/SimReader.h"

namespace tarvik {
namespace {

using Texts = std::vector<std::string>;

struct StatusLog final : StatusReceiver {
  void ShowReaderStatus(std::string_view text) override {
    texts.emplace_back(text);
    if (onText) onText(texts.back());
  }
  Texts texts;
  std::function<void(const std::string&)> onText;
};

// What the reader heard, as (command, rate) pairs.
std::vector<std::pair<int, uint32_t>> Heard(const sim::SimReader& reader) {
  std::vector<std::pair<int, uint32_t>> out;
  for (const auto& c : reader.Log)
    if (c.Heard) out.emplace_back(c.Command, c.Rate);
  return out;
}

int CountHeard(const sim::SimReader& reader, uint8_t command) {
  int n = 0;
  for (const auto& c : reader.Log) n += c.Heard && c.Command == command;
  return n;
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameSequence = 0;
    FailedCommands = 0;
    lib = std::make_unique<TZuvarLib>(port, clock);
    lib->StatusWindow = &status;
  }
  void TearDown() override { lib.reset(); }

  ManualTicks clock;
  sim::SimBus bus;
  sim::SimReader reader;
  sim::SimReader other;
  sim::SimPort port{bus, clock};
  StatusLog status;
  std::unique_ptr<TZuvarLib> lib;
};

TEST_F(SearchTest, ReaderOnCom3AfterTwoAbsentPorts) {
  bus.Attach(3, &reader);
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  EXPECT_EQ(status.texts,
            (Texts{"Search reader at COM1", "Search reader at COM1", "Search reader at COM2",
                   "Search reader at COM3", "Reader 00.01.e2.40 at COM3"}));
  EXPECT_EQ(port.OpenAttempts, (std::vector<int>{1, 1, 2, 3}));
  EXPECT_EQ(lib->PortNumber, 3);
  EXPECT_EQ(lib->ReplyLength, 40u);
  // Found at 115200 at once: identify and release, then the caller's command.
  using P = std::pair<int, uint32_t>;
  EXPECT_EQ(Heard(reader), (std::vector<P>{{0, 115200}, {34, 115200}, {0, 115200}}));
}

// The first port of a call that does not open sends the search back to COM1, once; a port
// that opens without a reader on it does not.
TEST_F(SearchTest, RestartAtCom1) {
  struct Case {
    const char* name;
    std::vector<int> silentPorts, busyPorts;
    std::vector<int> attempts;
  };
  const Case cases[] = {
      {"COM1 silent, COM2 absent", {1}, {}, {1, 2, 1, 2, 3}},
      {"COM1 busy, COM2 silent", {1, 2}, {1}, {1, 1, 2, 3}},
      {"COM1 and COM2 silent", {1, 2}, {}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBus caseBus;
    sim::SimPort casePort{caseBus, clock};
    TZuvarLib caseLib{casePort, clock};
    for (int com : c.silentPorts) caseBus.Attach(com, nullptr);
    for (int com : c.busyPorts) caseBus.MarkBusy(com);
    caseBus.Attach(3, &reader);
    EXPECT_EQ(caseLib.Execute(cmd::Identify, 0), ResultOk);
    EXPECT_EQ(casePort.OpenAttempts, c.attempts);
    EXPECT_TRUE(casePort.IsOpen());
  }
}

// The port the reader last answered on is tried once first; where the reader is not there
// any more, the usual search follows from COM1, as without a remembered port.
TEST_F(SearchTest, TheRememberedPortFirstThenTheUsualSearch) {
  struct Case {
    const char* name;
    int remembered, readerAt;
    std::vector<int> silentPorts;
    std::vector<int> attempts;
  };
  const Case cases[] = {
      {"found where it was", 5, 5, {1, 2, 3, 4}, {5}},
      {"moved down", 5, 2, {1, 5}, {5, 1, 2}},
      {"remembered port gone", 7, 3, {1, 2}, {7, 1, 2, 3}},
      {"moved up past it", 2, 4, {1, 2, 3}, {2, 1, 2, 3, 4}},
      {"none remembered", 0, 3, {}, {1, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBus caseBus;
    sim::SimPort casePort{caseBus, clock};
    TZuvarLib caseLib{casePort, clock};
    caseLib.RememberedPort = c.remembered;
    for (int com : c.silentPorts) caseBus.Attach(com, nullptr);
    sim::SimReader caseReader;
    caseBus.Attach(c.readerAt, &caseReader);
    EXPECT_EQ(caseLib.Execute(cmd::Identify, 0), ResultOk);
    EXPECT_EQ(casePort.OpenAttempts, c.attempts);
    EXPECT_EQ(caseLib.PortNumber, c.readerAt);
    // Once: a reader lost later is searched for the usual way.
    EXPECT_EQ(caseLib.RememberedPort, 0);
  }
}

TEST_F(SearchTest, ReaderAt19200IsToldTo115200AndIdentifiedAgain) {
  reader.SetRate(19200);
  bus.Attach(1, &reader);
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  using P = std::pair<int, uint32_t>;
  EXPECT_EQ(Heard(reader),
            (std::vector<P>{
                {0, 19200}, {34, 19200}, {1, 19200}, {0, 115200}, {34, 115200}, {0, 115200}}));
  // Nothing answered at the three rates above 19200; the reader text comes once, at the end.
  EXPECT_EQ(status.texts, (Texts{"Search reader at COM1", "Reader 00.01.e2.40 at COM1"}));
  EXPECT_EQ(reader.Rate(), 115200u);
  EXPECT_EQ(port.BaudRate(), 115200u);
}

TEST_F(SearchTest, BlockReadThatSearchesKeepsTheCallersBlockNumber) {
  reader.SetRate(57600);
  reader.PlaceCard(sim::MifareCard::Fresh1K({0x01, 0x02, 0x03, 0x04}));
  bus.Attach(2, &reader);
  lib->Request[0] = 9;
  lib->Request[1] = 0x33;
  lib->Execute(cmd::Read, 1);

  ASSERT_FALSE(reader.Log.empty());
  const sim::ReceivedCommand& setRate =
      *std::find_if(reader.Log.begin(), reader.Log.end(),
                    [](const auto& c) { return c.Command == cmd::SetRate; });
  EXPECT_EQ(setRate.Payload, (std::vector<uint8_t>{0x02, 0x07}));
  EXPECT_EQ(setRate.Rate, 57600u);
  const sim::ReceivedCommand& last = reader.Log.back();
  EXPECT_EQ(last.Command, cmd::Read);
  EXPECT_EQ(last.Rate, 115200u);
  EXPECT_EQ(last.Payload, (std::vector<uint8_t>{9}));
  EXPECT_EQ(lib->Request[1], 0x33);
}

TEST_F(SearchTest, IdentificationReplyMustBe40Bytes) {
  for (size_t length : {size_t{39}, size_t{41}}) {
    SCOPED_TRACE(length);
    sim::SimReader odd;
    odd.IdentifyLength = length;
    sim::SimBus oddBus;
    oddBus.Attach(1, &odd);
    sim::SimPort oddPort{oddBus, clock};
    TZuvarLib oddLib{oddPort, clock};
    EXPECT_EQ(oddLib.Execute(cmd::Identify, 0), ResultLinkFailure);
    EXPECT_FALSE(oddPort.IsOpen());
    // Asked at every rate on both visits to COM1 (the absent COM2 restarts the search),
    // heard at 115200, never released or told to switch.
    EXPECT_EQ(odd.Log.size(), 10u);
    EXPECT_EQ(CountHeard(odd, cmd::Identify), 2);
    EXPECT_EQ(CountHeard(odd, cmd::Release), 0);
    EXPECT_EQ(CountHeard(odd, cmd::SetRate), 0);
  }
}

TEST_F(SearchTest, FifthFailedCallLosesTheReaderAndReconnects) {
  bus.Attach(3, &reader);
  ASSERT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  reader.Inject({sim::FaultKind::Silent});
  for (int call = 1; call <= 4; ++call) {
    EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultLinkFailure);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(FailedCommands, static_cast<uint32_t>(call));
  }
  // The reader comes back while the fifth call searches for it.
  status.texts.clear();
  status.onText = [&](const std::string& text) {
    if (text == "Lost reader") reader.ClearFaults();
  };
  const size_t before = reader.Log.size();
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  EXPECT_EQ(status.texts,
            (Texts{"Lost reader", "Search reader at COM3", "Reader 00.01.e2.40 at COM3"}));
  EXPECT_EQ(FailedCommands, 0u);
  // Four sends before the loss, then the search, then the command once more.
  std::vector<int> commands;
  for (size_t i = before; i < reader.Log.size(); ++i) commands.push_back(reader.Log[i].Command);
  EXPECT_EQ(commands, (std::vector<int>{0, 0, 0, 0, 0, 34, 0}));
}

TEST_F(SearchTest, ReaderThatStaysLostEndsInNoReader) {
  bus.Attach(3, &reader);
  ASSERT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  reader.Inject({sim::FaultKind::Silent});
  for (int call = 1; call <= 4; ++call) lib->Execute(cmd::Identify, 0);
  status.texts.clear();
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultLinkFailure);
  ASSERT_GE(status.texts.size(), 4u);
  EXPECT_EQ(Texts(status.texts.begin(), status.texts.begin() + 4),
            (Texts{"Lost reader", "Search reader at COM3", "Search reader at COM4",
                   "Search reader at COM1"}));
  EXPECT_EQ(status.texts.back(), "No reader");
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SearchTest, AfterNoReaderTheNextCallTriesCom256ThenCom1) {
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultLinkFailure);
  EXPECT_EQ(status.texts.back(), "No reader");
  EXPECT_EQ(lib->PortNumber, 256);
  EXPECT_EQ(status.texts.size(), 1u + 255u + 1u);  // COM1 twice, COM2..COM255, "No reader"

  status.texts.clear();
  bus.Attach(1, &reader);
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  EXPECT_EQ(status.texts, (Texts{"Search reader at COM256", "Search reader at COM1",
                                 "Reader 00.01.e2.40 at COM1"}));
}

TEST_F(SearchTest, ReaderThatNeverSwitchesIsPassedOver) {
  reader.SetRate(19200);
  reader.SwitchesRate = false;
  bus.Attach(1, &reader);
  bus.Attach(2, &other);
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  EXPECT_EQ(CountHeard(reader, cmd::SetRate), lib->MaxRateSwitches);
  EXPECT_EQ(status.texts.back(), "Reader 00.01.e2.40 at COM2");
  EXPECT_EQ(port.OpenedCom(), 2);
}

TEST_F(SearchTest, GoodbyeOnDestructionOnlyWithAnOpenPort) {
  lib.reset();
  bus.Attach(1, &reader);
  EXPECT_TRUE(reader.Log.empty());

  SetUp();
  ASSERT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  lib.reset();
  ASSERT_FALSE(reader.Log.empty());
  EXPECT_EQ(reader.Log.back().Command, cmd::Goodbye);
  EXPECT_TRUE(reader.Log.back().Heard);
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace tarvik
