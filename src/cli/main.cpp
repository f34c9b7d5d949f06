// tarvik: the configurator's card jobs on the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "link/Hardening.h"

int main(int argc, char** argv) {
  tarvik::HardenProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  return tarvik::cli::Dispatch(args, std::cout, std::cerr);
}
