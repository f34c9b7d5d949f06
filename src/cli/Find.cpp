#include <iostream>
#include <string_view>

#include "cli/Commands.h"
#include "cli/Jobs.h"
#include "cli/Options.h"
#include "link/ComPorts.h"
#include "link/PlatformPort.h"
#include "link/ZuvarLib.h"

namespace tarvik::cli {
namespace {

class PrintStatus final : public StatusReceiver {
 public:
  explicit PrintStatus(std::ostream& out) : out_(out) {}
  // Flushed line by line: a search takes a while and whoever watches wants to see it move.
  void ShowReaderStatus(std::string_view text) override { out_ << "reader: " << text << std::endl; }

 private:
  std::ostream& out_;
};

constexpr const char* FindHelp =
    "usage: tarvik find\n"
    "\n"
    "Searches COM1..COM255 for the reader at 115200, 57600, 38400, 19200 and 9600 baud, as\n"
    "the window does when it starts, and prints each step as 'reader: TEXT'.\n"
#ifndef _WIN32
    "\n"
    "COM n is the link COMn in the directory TARVIK_PORTS_DIR names; when it is set, its\n"
    "links are the only ports. Otherwise the links in ~/.config/tarvik/ports come first,\n"
    "and a COM number without a link is the n-th serial device of the machine\n"
    "(/dev/serial/by-id, ttyUSB*, ttyACM*, then ttyS* ports that are real UARTs).\n"
#endif
    "\n"
    "Exit status: 0 reader found, 3 no reader, 2 usage error.\n";

}  // namespace

int FindReader(TZuvarLib& lib, std::ostream& out) {
  PrintStatus status(out);
  StatusReceiver* previous = lib.StatusWindow;
  lib.StatusWindow = &status;
  lib.Execute(0, 0);  // the window's first command; its result is not examined
  lib.StatusWindow = previous;
  return lib.PortIsOpen() ? ExitOk : ExitNoReader;
}

int CmdFind(const std::vector<std::string>& args) {
  // No options but --help, which wins; anything else given is named back.
  CLI::App app;
  PrepareApp(app);
  app.allow_extras(true);
  bool help = false;
  app.add_flag("-h,--help", help);
  std::string error;
  if (!ParseOptions(app, args, error)) {
    std::cerr << "tarvik find: " << error << " (see tarvik find --help)\n";
    return ExitUsage;
  }
  if (help) {
    std::cout << FindHelp;
    return ExitOk;
  }
  if (const std::vector<std::string> stray = app.remaining(); !stray.empty()) {
    std::cerr << "tarvik find: unexpected argument '" << stray.front()
              << "' (see tarvik find --help)\n";
    return ExitUsage;
  }
  WireTrace* trace = nullptr;
  if (!OpenProcessTrace(trace)) return ExitUsage;
  PlatformSerialPort port;
  int result = ExitNoReader;
  {
    TZuvarLib lib(port, SystemTicks());
    lib.Trace = trace;
    result = FindReader(lib, std::cout);
  }
#ifndef _WIN32
  if (port.PermissionDenied())
    std::cerr << "tarvik: " << PermissionAdvice(port.DeniedDevice()) << "\n";
#endif
  return result;
}

}  // namespace tarvik::cli
