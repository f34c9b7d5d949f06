/*
 * Keeps up to eight cleanup functions in a fixed table that one signal handler walks. The first
 * guard installs the handler and saves the former actions, and the last one to go puts them back.
 * Constructor and destructor block the signals while they change the table, so the handler does
 * not see a half-written entry on that thread.
 */
#include "link/SignalCleanup.h"

#ifndef _WIN32
#include <signal.h>

#include <iterator>
#endif

namespace tarvik {

#ifndef _WIN32
namespace {

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int MaxCleanups = 8;

struct Entry {
  void (*Cleanup)() = nullptr;
  bool OnStop = false;
};
// Fixed storage, touched by the handler: nothing else is safe there.
Entry entries[MaxCleanups];
int registered = 0;
struct sigaction savedActions[std::size(EndSignals)];

void Block(sigset_t& old) {
  sigset_t all;
  sigemptyset(&all);
  for (int sig : EndSignals) sigaddset(&all, sig);
  sigprocmask(SIG_BLOCK, &all, &old);
}

extern "C" void RunCleanupsAndDie(int sig) {
  for (int i = MaxCleanups - 1; i >= 0; --i) {
    const Entry& e = entries[i];
    if (e.Cleanup != nullptr && (sig != SIGTSTP || e.OnStop)) e.Cleanup();
  }
  struct sigaction ours {};
  sigaction(sig, nullptr, &ours);
  signal(sig, SIG_DFL);
  // The signal is blocked while its handler runs. Without this, raise would leave it pending until
  // the handler returns, and by then the handler is installed again, so the default action would
  // never happen.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  // Only a stop comes back here, once the program is continued: the guards stay in force.
  sigaction(sig, &ours, nullptr);
}

}  // namespace

SignalCleanup::SignalCleanup(void (*cleanup)(), bool onStop) {
  sigset_t old;
  Block(old);
  for (int i = 0; i < MaxCleanups; ++i) {
    // With all slots taken, slot_ stays -1: the guard is inactive and its destructor does nothing.
    if (entries[i].Cleanup != nullptr) continue;
    entries[i] = {cleanup, onStop};
    slot_ = i;
    break;
  }
  // Only for the first guard: a second installation would save our own handler as the action to
  // restore.
  if (slot_ >= 0 && registered++ == 0) {
    struct sigaction sa {};
    sa.sa_handler = RunCleanupsAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : EndSignals) sigaddset(&sa.sa_mask, sig);
    for (size_t i = 0; i < std::size(EndSignals); ++i)
      sigaction(EndSignals[i], &sa, &savedActions[i]);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

SignalCleanup::~SignalCleanup() {
  if (slot_ < 0) return;
  sigset_t old;
  Block(old);
  entries[slot_] = {};
  if (--registered == 0) {
    for (size_t i = 0; i < std::size(EndSignals); ++i)
      sigaction(EndSignals[i], &savedActions[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
#else
SignalCleanup::SignalCleanup(void (*)(), bool) {}
SignalCleanup::~SignalCleanup() = default;
#endif

}  // namespace tarvik
