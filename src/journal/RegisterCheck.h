#pragma once
// Whether a register can be opened, told in words an operator can act on: the server is not
// reachable, the password or the user is wrong, there is no such database. The driver's own
// text is kept apart, for whoever has to look further.
#include <string>
#include <string_view>

#include "journal/Location.h"

namespace tarvik::journal {

enum class RegisterTrouble { None, Unreachable, Login, NoDatabase, Other };

struct RegisterCheck {
  RegisterTrouble Trouble = RegisterTrouble::None;
  std::string Text;    // the operator's line
  std::string Detail;  // the driver's text (never the password), empty when none
};

// What a driver's error text (libpq's, through Qt) says went wrong.
RegisterTrouble TroubleOf(std::string_view driverText);

// The operator's line for a trouble.
std::string TroubleText(RegisterTrouble trouble, Location::Kind kind);

// Opens the register at `where` afresh (creating or bringing up its schema, as the first
// card would), giving a server `timeoutSeconds` to answer. Safe on any thread: the
// connection is the call's own.
RegisterCheck CheckRegister(Location where, int timeoutSeconds = 5);

}  // namespace tarvik::journal
