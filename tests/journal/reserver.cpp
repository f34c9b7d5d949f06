// One desk issuing cards with the next free code: `journal_reserver WHERE FACILITY COUNT UID`
// opens the register, says "ready" and waits for a line on its standard input, so that two
// desks start at the same moment; then it begins COUNT records with the next code of
// FACILITY and completes each "OK". Exit 0 when every one went through. COUNT "hang": one
// record begun, "begun" said, and the program waits to be killed, as a desk that lost power
// between the record and the card.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "journal/SqlRegister.h"

int main(int argc, char** argv) {
  using namespace tarvik;
  if (argc != 5) return 2;
  journal::Location where;
  std::string error;
  if (!journal::ParseLocation(argv[1], where, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const int64_t facility = std::atoll(argv[2]);
  const bool hang = std::string(argv[3]) == "hang";
  const int count = hang ? 1 : std::atoi(argv[3]);
  journal::SqlRegister reg(where);
  if (std::string e = reg.Open(); !e.empty()) {
    std::fprintf(stderr, "open: %s\n", e.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char go[8];
  if (std::fgets(go, sizeof go, stdin) == nullptr) return 2;
  for (int i = 0; i < count; ++i) {
    // Records without a series, as older programs left them: counted by their facility.
    RegisterResult<RegisterStarted> r = reg.BeginNextCode(
        RegisterBegin{register_job::Create, argv[4], {}, std::nullopt}, {facility, {}},
        [&](int64_t code) {
          return RegisterResult<RegisterNumber>{
              RegisterNumber{facility, code, "", std::to_string(code), std::to_string(code)}, {}};
        });
    if (!r) {
      std::fprintf(stderr, "begin %d: %s\n", i, r.Error.c_str());
      return 1;
    }
    if (hang) {
      std::printf("begun\n");
      std::fflush(stdout);
      while (std::fgets(go, sizeof go, stdin) != nullptr) {
      }
      return 3;
    }
    RegisterCard after{"Рабочая карта", true, facility, r.Value->Number.Code, "", "", 1};
    if (std::string e = reg.Complete(r.Value->Id, RecordResult::Done, "OK", after); !e.empty()) {
      std::fprintf(stderr, "complete %d: %s\n", i, e.c_str());
      return 1;
    }
  }
  return 0;
}
