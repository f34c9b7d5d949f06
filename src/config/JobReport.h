#pragma once
// The window's words on how a writing job ended: the box's own text first, as the operator
// has always seen it, and under it which card was made or which number was withdrawn.
#include <string>

#include "config/CardJob.h"

namespace tarvik {

// `end.Outcome.Message`, with a second line naming what was done when the job did it;
// the message alone otherwise.
std::string OutcomeReport(const JobEnd& end);

}  // namespace tarvik
