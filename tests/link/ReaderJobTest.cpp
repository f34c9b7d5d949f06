// One job, one search: once a job's search has found no reader, the job's further commands
// fail at once; the next job, and any command outside a job, searches again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/ZuvarLib.h"
#include "sim/SimPort.h"
#include "sim/SimReader.h"

namespace tarvik {
namespace {

class ReaderJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameSequence = 0;
    FailedCommands = 0;
    lib = std::make_unique<TZuvarLib>(port, clock);
  }
  // How many ports the calls of `run` tried to open.
  size_t Opens(const std::function<void()>& run) {
    const size_t before = port.OpenAttempts.size();
    run();
    return port.OpenAttempts.size() - before;
  }

  ManualTicks clock;
  sim::SimBus bus;
  sim::SimReader reader;
  sim::SimPort port{bus, clock};
  std::unique_ptr<TZuvarLib> lib;
};

TEST_F(ReaderJobTest, AJobSearchesOnceAndTheNextJobSearchesAgain) {
  const size_t fullSearch = 256;  // COM1 twice (the restart), COM2..COM255
  {
    const TZuvarLib::Job job(*lib);
    EXPECT_EQ(Opens([&] { EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultLinkFailure); }),
              fullSearch);
    EXPECT_TRUE(lib->NoReaderInJob());
    // A card job's selects, authentications and reads, and a nested job: none searches.
    EXPECT_EQ(Opens([&] {
                for (uint8_t command : {cmd::Select, cmd::Reactivate, cmd::Auth, cmd::Read})
                  EXPECT_EQ(lib->Execute(command, 0), ResultLinkFailure);
                const TZuvarLib::Job inner(*lib);
                EXPECT_EQ(lib->SelectCard(lib->Ref), ResultNoCard);
              }),
              0u);
    EXPECT_TRUE(lib->NoReaderInJob());
  }
  EXPECT_FALSE(lib->NoReaderInJob());

  // The reader is plugged in between two clicks: the next job finds it.
  bus.Attach(7, &reader);
  const TZuvarLib::Job next(*lib);
  EXPECT_FALSE(lib->NoReaderInJob());
  EXPECT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  EXPECT_TRUE(lib->PortIsOpen());
}

TEST_F(ReaderJobTest, OutsideAJobEveryCommandSearchesAsBefore) {
  EXPECT_EQ(Opens([&] { lib->Execute(cmd::Identify, 0); }), 256u);
  EXPECT_FALSE(lib->NoReaderInJob());
  // After "No reader" the next call tries COM256, then the whole range again.
  EXPECT_EQ(Opens([&] { lib->Execute(cmd::Identify, 0); }), 256u);
}

TEST_F(ReaderJobTest, AReaderLostInAJobIsNotSoughtAgainInIt) {
  bus.Attach(3, &reader);
  const TZuvarLib::Job job(*lib);
  ASSERT_EQ(lib->Execute(cmd::Identify, 0), ResultOk);
  bus.Detach(3);
  reader.Inject({sim::FaultKind::Silent});
  // Four failed calls keep the port; the fifth loses the reader and searches in vain.
  for (int call = 1; call <= 5; ++call) lib->Execute(cmd::Identify, 0);
  EXPECT_FALSE(lib->PortIsOpen());
  EXPECT_TRUE(lib->NoReaderInJob());
  EXPECT_EQ(Opens([&] { EXPECT_EQ(lib->Execute(cmd::Read, 1), ResultLinkFailure); }), 0u);
}

}  // namespace
}  // namespace tarvik
