#include "config/CardRegister.h"

namespace tarvik {

const char* RecordResultName(RecordResult result) {
  switch (result) {
    case RecordResult::Incomplete:
      return "incomplete";
    case RecordResult::Done:
      return "done";
    case RecordResult::NothingToDo:
      return "nothing-to-do";
    case RecordResult::Refused:
      return "refused";
    case RecordResult::Failed:
      return "failed";
    case RecordResult::Unconfirmed:
      return "unconfirmed";
  }
  return "?";
}

std::string RecordOutcomeText(RecordResult result, std::string_view message, bool settled) {
  if (result == RecordResult::Incomplete) return std::string(RegisterIncomplete);
  if (result == RecordResult::Unconfirmed) return std::string(RegisterUnconfirmed);
  // The message told of a job that could not tell; the card read since has.
  if (settled)
    return std::string(result == RecordResult::Done ? RegisterSettledDone : RegisterSettledFailed);
  if (!message.empty()) return std::string(message);
  switch (result) {
    case RecordResult::Done:
      return std::string(RegisterOutcomeOk);
    case RecordResult::NothingToDo:
      return "nothing to do";  // as the jobs name their results
    default:
      return RecordResultName(result);
  }
}

}  // namespace tarvik
