#include "config/CardRegister.h"

#include <algorithm>
#include <tuple>
#include <utility>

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

namespace {

// What a record is put in order by besides the order it was begun in: a column's text, or
// for "Результат" the result's code and its message.
std::tuple<std::string, int, std::string> OrderKey(const RegisterRecord& r, RegisterColumn c) {
  switch (c) {
    case RegisterColumn::Time:
      return {};
    case RegisterColumn::Station:
      return {r.Station, 0, {}};
    case RegisterColumn::User:
      return {r.User, 0, {}};
    case RegisterColumn::Job:
      return {r.Job, 0, {}};
    case RegisterColumn::Uid:
      return {r.Uid, 0, {}};
    case RegisterColumn::Number:
      return {r.Number ? r.Number->Number : std::string(), 0, {}};
    case RegisterColumn::Holder:
      return {r.Holder.Name, 0, {}};
    case RegisterColumn::Result:
      return {{}, static_cast<int>(r.Result), r.Message};
  }
  return {};
}

// Whether `r` is among the records `f` takes by their order of beginning.
bool InWindow(const RegisterFilter& f, const RegisterRecord& r) {
  return f.UpToId == 0 || (r.Id > f.AfterId && r.Id <= f.UpToId);
}

}  // namespace

// A register that can only list reads it all and orders it here.
std::string CardRegister::ForEach(const RegisterQuery& query, const RecordVisitor& visit) {
  RegisterResult<std::vector<RegisterRecord>> all = List(query.Filter);
  if (!all) return all.Error;
  std::vector<RegisterRecord>& records = *all.Value;
  std::erase_if(records, [&](const RegisterRecord& r) { return !InWindow(query.Filter, r); });
  const RegisterOrder order = query.Order;
  std::sort(records.begin(), records.end(), [&](const RegisterRecord& a, const RegisterRecord& b) {
    const auto ka = std::make_pair(OrderKey(a, order.Column), a.Id);
    const auto kb = std::make_pair(OrderKey(b, order.Column), b.Id);
    return order.Ascending ? ka < kb : kb < ka;
  });
  for (size_t i = static_cast<size_t>(std::max<int64_t>(query.Offset, 0)), n = 0;
       i < records.size() && (query.Limit < 0 || n < static_cast<size_t>(query.Limit)); ++i, ++n)
    if (!visit(records[i])) break;
  return {};
}

RegisterResult<int64_t> CardRegister::Count(const RegisterFilter& filter) {
  RegisterResult<std::vector<RegisterRecord>> all = List(filter);
  if (!all) return {std::nullopt, all.Error};
  return {std::count_if(all.Value->begin(), all.Value->end(),
                        [&](const RegisterRecord& r) { return InWindow(filter, r); }),
          {}};
}

}  // namespace tarvik
