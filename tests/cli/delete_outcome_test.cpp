// What `tarvik delete` says the card was withdrawn with: only a withdrawal that the card
// reads back is one; after a failed one the number is still out on the card.
#include <gtest/gtest.h>

#include "support/Programs.h"

namespace tarvik {
namespace {

using test::RunTarvik;
using test::SimProcess;
using test::TempDir;

const char* const Settings = "--key A1.B2.C3.D4.E5.F6 --work-sector 3 --format 1";

TEST(DeleteOutcome, NamesTheWithdrawnNumberOnlyWhenTheCardWasWithdrawn) {
  struct Case {
    const char* What;
    const char* Fault;  // a simulator command before the delete; none when empty
    int Status;
    bool Withdrawn;
  };
  // The reader acknowledges the trailer write it never made: the card keeps its system key
  // and reads back as a work card.
  const Case cases[] = {
      {"withdrawn", "", 0, true},
      {"trailer write lost", "fault hollow-write 0 15", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--com", "2", "--ports-dir", dir.Path(), "--card", "fresh-1k"}, error))
        << error;
    auto r = RunTarvik(dir.Path(), std::string("create ") + Settings + " --facility 12 --code 345");
    ASSERT_EQ(r.Status, 0) << r.Output;
    if (*c.Fault) {
      ASSERT_EQ(sim.Ask(c.Fault).rfind("ok", 0), 0u);
    }

    r = RunTarvik(dir.Path(), std::string("delete ") + Settings);
    EXPECT_EQ(r.Status, c.Status) << r.Output;
    EXPECT_EQ(r.Output.find("withdrawn number: 012/00345\n") != std::string::npos, c.Withdrawn)
        << r.Output;
    if (!c.Withdrawn) {
      EXPECT_NE(r.Output.find("error: Ошибка записи\n"), std::string::npos) << r.Output;
    }
  }
}

}  // namespace
}  // namespace tarvik
