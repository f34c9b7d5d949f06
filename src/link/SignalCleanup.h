#pragma once
// Work to undo when a signal ends the program: the terminal's echo put back, a temporary file
// removed. Every guard registers its cleanup here instead of installing a handler of its own,
// so that one guard cannot take the signal away from another: on SIGINT, SIGTERM, SIGHUP or
// SIGQUIT the one handler runs every registered cleanup, newest first, and the program then
// dies of the signal as it would have. SIGTSTP runs only the cleanups that ask for it (the
// terminal is handed back before the program stops) and then stops the program.
// POSIX only; on Windows the guards are empty.

namespace tarvik {

class SignalCleanup {
 public:
  // `cleanup` must be async-signal-safe and may run at any moment while the guard lives.
  // `onStop`: run it on SIGTSTP too.
  SignalCleanup(void (*cleanup)(), bool onStop);
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  bool Active() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

}  // namespace tarvik
