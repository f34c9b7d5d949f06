#pragma once
// What the register's filters look in, kept beside each record so that the database finds
// the records itself: every field the listings show, in one case. The case is folded here,
// not by the database, whose own folding (SQLite's LIKE and lower(), PostgreSQL's under the
// C locale) knows only Latin letters.
#include <string>
#include <string_view>

#include "config/CardRegister.h"

namespace tarvik::journal {

// `text` with its letters, Cyrillic too, folded to one case.
std::string Folded(std::string_view text);

// The text RegisterFilter::Text is looked for in: the time, desk, operator, job, UID,
// outcome, the card before and after, the holder and the number (facility and code too).
std::string SearchText(const RegisterRecord& r);

// The text RegisterFilter::Holder is looked for in: the holder's name, department and
// personnel number.
std::string HolderSearchText(const RegisterHolder& holder);

}  // namespace tarvik::journal
