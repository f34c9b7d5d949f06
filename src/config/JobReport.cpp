/*
 * Words the closing message of a job. OutcomeReport passes the job's own message through, and
 * after a success adds a second line from Deed, which picks its wording by the job kind and by
 * what the card was before.
 */
#include "config/JobReport.h"

#include "card/Keys.h"

namespace tarvik {
namespace {

std::string Uid(const IdentifiedCard& card) {
  return card.Uid.empty() ? std::string() : " (UID " + card.Uid + ")";
}

// What the job did, in a line; empty when there is nothing to add to the box.
std::string Deed(const JobEnd& end) {
  // A written card is named by its UID in After; the delete branches below use Before, which tells
  // what was cleared.
  const std::string checked = " записана и проверена" + Uid(end.After);
  switch (end.Kind) {
    case JobKind::CreateWorkCard:
      if (!end.Number.Present) return {};
      return "Карта " + end.Number.NumberText + checked;
    case JobKind::DeleteCard:
      // A clean card is told so by the box itself.
      if (end.Before.Kind == SlotSystemKeyA)
        return end.Before.HasNumber
                   ? "Номер " + end.Before.NumberText + " снят с карты" + Uid(end.Before)
                   : "Карта снята" + Uid(end.Before);
      if (end.Before.Kind == SlotProgramming)
        return "Карта программирования очищена" + Uid(end.Before);
      if (end.Before.Kind == SlotD) return "Карта D очищена" + Uid(end.Before);
      return {};
    case JobKind::ProgrammingCard:
      return "Карта программирования" + checked;
    case JobKind::InitCardNewReader:
      return "Инициализационная карта для новых считывателей" + checked;
    case JobKind::InitCardSystemReader:
      return "Инициализационная карта для Системных считывателей" + checked;
    case JobKind::DCard:
      return "Карта D" + checked;
    case JobKind::WriteImage:
      return "Образ карты записан" + checked;
  }
  return {};
}

}  // namespace

std::string OutcomeReport(const JobEnd& end) {
  // The added line claims a finished deed, so a job that fails any of these tests keeps its
  // message alone, even an empty one.
  if (end.Outcome.Result != JobResult::Done || end.Outcome.Message.empty() || !end.Closed)
    return end.Outcome.Message;
  const std::string deed = Deed(end);
  // For a D card with UID 04A1B2C3, "OK" is followed by "Карта D записана и проверена (UID
  // 04A1B2C3)" on the next line.
  return deed.empty() ? end.Outcome.Message : end.Outcome.Message + "\n" + deed;
}

}  // namespace tarvik
