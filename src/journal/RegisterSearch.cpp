/*
 * Flattens a record, or its holder alone, into one string and folds its case through the shared
 * Folded, so a text finds a match only when it was folded the same way.
 */
#include "journal/RegisterSearch.h"

#include <QString>

namespace tarvik::journal {
namespace {

std::string CardText(const RegisterCard& c) {
  std::string t = c.Kind + " " + c.Number + " " + c.Mask;
  // Added only when there is a number, so a card without one puts no stray digits into the text.
  if (c.HasNumber) t += " " + std::to_string(c.Facility) + " " + std::to_string(c.Code);
  return t;
}

}  // namespace

std::string Folded(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .toCaseFolded()
      .toStdString();
}

std::string SearchText(const RegisterRecord& r) {
  std::string all = r.TimeUtc + " " + r.Station + " " + r.User + " " + r.Job + " " + r.Uid + " " +
                    r.Outcome + " " + CardText(r.Before) + " " + CardText(r.After) + " " +
                    r.Holder.Name + " " + r.Holder.Department + " " + r.Holder.PersonnelNo + " " +
                    r.Holder.Note;
  if (r.Number)
    all += " " + r.Number->Number + " " + std::to_string(r.Number->Facility) + " " +
           std::to_string(r.Number->Code);
  return Folded(all);
}

std::string HolderSearchText(const RegisterHolder& h) {
  // Line breaks, unlike SearchText's spaces, keep a one-line text from matching across two fields.
  return Folded(h.Name + "\n" + h.Department + "\n" + h.PersonnelNo);
}

}  // namespace tarvik::journal
