// The reader link: heap allocations per exchange (goal: none) and the time a search takes
// when there is no reader at all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "link/ZuvarLib.h"
#include "link/posix/PosixSerialPort.h"
#include "sim/SimPort.h"
#include "sim/SimReader.h"

extern char** environ;

namespace {

// Every allocation of the process is counted, except while the simulator runs (it keeps a
// log and queues, which are not the link's business).
std::atomic<uint64_t> allocations{0};
thread_local bool inSimulator = false;

}  // namespace

// GCC pairs the inlined free() below with the call sites' `new` and warns; the pair is this
// file's own malloc/free, so the warning does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (!inSimulator) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarvik;

// Marks the simulator's side of every port call.
class SimSide final : public SerialPort {
 public:
  explicit SimSide(SerialPort& inner) : inner_(inner) {}
  bool Open(int com) override {
    Guard g;
    return inner_.Open(com);
  }
  void Configure() override {
    Guard g;
    inner_.Configure();
  }
  void SetBaudRate(uint32_t rate) override {
    Guard g;
    inner_.SetBaudRate(rate);
  }
  void Purge() override {
    Guard g;
    inner_.Purge();
  }
  ReadResult ReadByte(uint8_t& out) override {
    Guard g;
    return inner_.ReadByte(out);
  }
  bool Write(const uint8_t* data, size_t length) override {
    Guard g;
    return inner_.Write(data, length);
  }
  void Close() override {
    Guard g;
    inner_.Close();
  }
  bool IsOpen() const override { return inner_.IsOpen(); }

 private:
  struct Guard {
    Guard() { inSimulator = true; }
    ~Guard() { inSimulator = false; }
  };
  SerialPort& inner_;
};

void BM_AllocationsPerExchange(benchmark::State& state) {
  const auto command = static_cast<uint8_t>(state.range(0));
  ManualTicks clock;
  sim::SimBus bus;
  sim::SimReader reader;
  reader.PlaceCard(sim::MifareCard::Fresh1K({1, 2, 3, 4}));
  bus.Attach(1, &reader);
  sim::SimPort simPort(bus, clock);
  SimSide port(simPort);
  TZuvarLib lib(port, clock);
  lib.Execute(cmd::Identify, 0);
  const uint8_t auth[8] = {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(lib.Request, auth, sizeof auth);
  lib.Execute(cmd::Auth, 8);

  uint64_t exchanges = 0;
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    lib.Request[0] = 5;
    benchmark::DoNotOptimize(lib.Execute(command, command == cmd::Read ? 1 : 0));
    ++exchanges;
    reader.Log.clear();
  }
  state.counters["allocs_per_exchange"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(exchanges);
}
BENCHMARK(BM_AllocationsPerExchange)->Arg(cmd::Identify)->Arg(cmd::Read);

// The search itself with no port to be found, in process.
void BM_SearchNoPorts(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path() / "tarvik-bench-empty-ports";
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    PosixSerialPort port(dir);
    TZuvarLib lib(port, SystemTicks());
    benchmark::DoNotOptimize(lib.Execute(cmd::Identify, 0));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SearchNoPorts)->Unit(benchmark::kMillisecond)->UseRealTime();

// `tarvik find` as a user runs it, with an empty ports directory: 255 absent ports.
void BM_FindCommandNoReader(benchmark::State& state) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string tarvik = (self.parent_path().parent_path() / "src/cli/tarvik").string();
  const std::string dir = std::filesystem::temp_directory_path() / "tarvik-bench-find-ports";
  std::filesystem::create_directories(dir);
  setenv("TARVIK_PORTS_DIR", dir.c_str(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(tarvik.c_str()), const_cast<char*>("find"), nullptr};
    if (posix_spawn(&pid, tarvik.c_str(), &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start tarvik");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 3) {
      state.SkipWithError("tarvik find did not end with 'no reader'");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  unsetenv("TARVIK_PORTS_DIR");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FindCommandNoReader)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
