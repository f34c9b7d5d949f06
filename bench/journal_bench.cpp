// What the register adds to one card job: a record begun before the card is touched and
// completed after, each a durable commit. SQLite in a file beside this program (the build
// tree, on the local disk; TARVIK_BENCH_DIR overrides), and PostgreSQL on its Unix socket,
// a private server started for the run with the tests' script. Aim: under 10 ms a card.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRegisters.h"
#include "config/MainWindow.h"
#include "config/RegisterFacts.h"
#include "config/RegisterObserver.h"
#include "journal/SqlRegister.h"
#include "sim/SimPort.h"

namespace {

std::string sqlitePath;
std::string pgUri;

void BeginAndComplete(benchmark::State& state, const std::string& where) {
  tarvik::journal::Location loc;
  std::string error;
  if (!tarvik::journal::ParseLocation(where, loc, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  tarvik::journal::SqlRegister reg(loc);
  if (std::string e = reg.Open(); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  tarvik::RegisterCard before;
  before.Kind = "Чистая карта";
  tarvik::RegisterCard after{"Рабочая карта", true, 12, 0, "00.00.00.00.00.00.00.00", "", 3};
  int64_t code = 0;
  for (auto _ : state) {
    ++code;
    tarvik::RegisterNumber number{12, code, after.Mask, "12:" + std::to_string(code),
                                  "0000000C" + std::to_string(100000000 + code) + "0000000000000"};
    // What a create with the duplicate check does: ask, begin, complete.
    auto issued = reg.FindIssued(number.Block);
    auto r =
        reg.Begin(tarvik::RegisterBegin{tarvik::register_job::Create, "1A2B3C4D", before, number});
    if (!issued || !r) {
      state.SkipWithError((issued.Error + r.Error).c_str());
      return;
    }
    after.Code = code;
    if (std::string e = reg.Complete(r.Value->Id, tarvik::RecordResult::Done, "OK", after);
        !e.empty()) {
      state.SkipWithError(e.c_str());
      return;
    }
  }
}

class Silent final : public tarvik::form::Operator {
 public:
  tarvik::form::MsgAnswer Message(tarvik::form::MsgKind, tarvik::form::MsgButtons,
                                  std::string_view text) override {
    last = text;
    return tarvik::form::MsgAnswer::Ok;
  }
  void RepaintNow() override {}
  std::string last;
};

// A whole "Создать рабочую карту" on a fresh card, the simulated reader in the process and
// no line time: the program's own work, with the register's observer or without one.
void FullCreate(benchmark::State& state, const std::string& where) {
  using namespace tarvik;
  std::unique_ptr<journal::SqlRegister> reg;
  if (!where.empty()) {
    journal::Location loc;
    std::string error;
    if (!journal::ParseLocation(where, loc, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    reg = std::make_unique<journal::SqlRegister>(loc);
  }
  sim::SimBus bus;
  sim::SimReader reader;
  ManualTicks clock;
  sim::SimPort port{bus, clock};
  TZuvarLib lib{port, clock};
  Silent op;
  TMainWindow window{lib, op};
  bus.Attach(1, &reader);
  window.ComboBox1.SetText("A1.B2.C3.D4.E5.F6");
  window.CSpinEdit1.SetValue(3);
  window.CSpinEdit3.SetValue(where.empty() ? 1 : 2);
  lib.StatusWindow = &window;
  lib.Execute(cmd::Identify, 0);
  RegisterObserver recorder(reg.get(), "", window, [](const std::string&) { return false; });
  if (reg) {
    // Every run of the benchmark goes on where the last one stopped: no number twice.
    // Settings collected first: the series is that of the interface the creates write.
    window.Button2Click();
    const RegisterResult<int64_t> next =
        reg->NextCode(SeriesOf(window.PlanWorkCardNumber(0)),
                      [&window](int64_t code) { return NextCodeNumber(window, code); });
    if (!next) {
      state.SkipWithError(next.Error.c_str());
      return;
    }
    window.CSpinEdit4.SetValue(*next.Value);
    window.SetJobObserver(&recorder);
  }
  uint32_t uid = 0x10000000;
  for (auto _ : state) {
    state.PauseTiming();
    ++uid;
    reader.PlaceCard(sim::MifareCard::Fresh1K(
        {uint8_t(uid >> 24), uint8_t(uid >> 16), uint8_t(uid >> 8), uint8_t(uid)}));
    lib.ReleaseCard(lib.Ref);
    op.last.clear();
    state.ResumeTiming();
    window.Button15Click();
    if (op.last != "OK") {
      state.SkipWithError(("create: " + op.last).c_str());
      return;
    }
    if (window.CSpinEdit4.Value() >= 65535) window.CSpinEdit4.SetValue(0);
  }
}

void BM_CreateWithoutRegister(benchmark::State& state) { FullCreate(state, {}); }
void BM_CreateSqlite(benchmark::State& state) { FullCreate(state, sqlitePath); }
void BM_CreatePostgres(benchmark::State& state) {
  if (pgUri.empty()) {
    state.SkipWithError("no PostgreSQL server could be started");
    return;
  }
  FullCreate(state, pgUri);
}

void BM_SqliteRecordPair(benchmark::State& state) { BeginAndComplete(state, sqlitePath); }
void BM_PostgresRecordPair(benchmark::State& state) {
  if (pgUri.empty()) {
    state.SkipWithError("no PostgreSQL server could be started");
    return;
  }
  BeginAndComplete(state, pgUri);
}
BENCHMARK(BM_SqliteRecordPair)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PostgresRecordPair)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CreateWithoutRegister)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CreateSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CreatePostgres)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const tarvik::bench::BenchRegisters registers("journal-bench", "/tmp/tarvik-pgbench-XXXXXX");
  sqlitePath = registers.SqlitePath;
  pgUri = registers.PgUri;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
