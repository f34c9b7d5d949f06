#pragma once
// The register that every account of the machine shares by default, in a folder that the
// package (Linux: /var/lib/tarvik, root:tarvik 2770) or the installer (Windows:
// %ProgramData%\tarvik\register, which the local Users group may modify) makes. An account
// that may not write that folder (on Linux: not a member of the group tarvik), or a machine
// without it, keeps a register of its own in the user's data folder, and the programs say so.
#include <string>

namespace tarvik::journal {

struct DefaultRegister {
  std::string Path;
  bool Shared = false;  // false: private to this account
};

// The shared folder, whether there or not. Tests built with TARVIK_TEST_HOOKS name another
// with TARVIK_TEST_REGISTER_DIR.
std::string SharedRegisterFolder();

// The file used when no register is named: in the shared folder when it is there and this
// account may write in it, else `$XDG_DATA_HOME/tarvik/journal.sqlite3` or
// `%LOCALAPPDATA%\tarvik\journal.sqlite3`.
DefaultRegister DefaultRegisterFile();

// For the operator, when the register in force is this account's own: that no other account
// sees it, and what shares one.
std::string PrivateRegisterNote();

}  // namespace tarvik::journal
