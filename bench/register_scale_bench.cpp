// The register at a site's size: 200,000 records (TARVIK_BENCH_RECORDS overrides), filled
// once per back end straight into its table, then what the operator waits for: the journal
// page opened (its first screenful ready), one reload of its filter, a sort by a column, and
// `tarvik journal list` / `export` run as the program they are, their output to /dev/null.
// Memory: the page's peak resident growth in this process, and each command's peak resident
// size (its own maxrss). SQLite in a file under TARVIK_BENCH_DIR (or the working folder),
// PostgreSQL a private server started for the run with the tests' script.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchRegisters.h"
#include "app/view/HolderFields.h"
#include "app/view/JournalModel.h"
#include "app/view/JournalPage.h"
#include "journal/RegisterSearch.h"
#include "journal/SqlRegister.h"

namespace {

using namespace tarvik;

// main sets both addresses before the benchmarks run. An empty one means the back end was not
// started or could not be filled, and its benchmarks are skipped with a message.
std::string sqliteUri;
std::string pgUri;
int64_t recordCount = 200000;

// Fills the string from the right, four bits a step, so short values keep leading zeros and bits
// beyond `digits` are dropped: Hex(12, 8) is "0000000C".
std::string Hex(uint64_t v, int digits) {
  static const char* const d = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = d[v & 15];
  return s;
}

// Record `i` of the register a site of three desks would have: mostly creates, each for a
// person by name and department, a few deletes and service cards, a few failed or
// unconfirmed.
RegisterRecord Realistic(int64_t i, std::mt19937_64& random) {
  static const char* const stations[] = {"КПП-1", "desk-02", "Бюро пропусков"};
  static const char* const users[] = {"operator", "Петрова", "ivanov"};
  static const char* const surnames[] = {"Иванов", "Петров",  "Сидоров", "Кузнецов", "Смирнов",
                                         "Попов",  "Соколов", "Лебедев", "Козлов",   "Новиков"};
  static const char* const names[] = {"Иван", "Пётр", "Анна", "Мария", "Олег", "Елена"};
  static const char* const departments[] = {"Склад", "Бухгалтерия", "Охрана", "Цех 3", "ИТ"};
  RegisterRecord r;
  r.Id = i + 1;
  // One record every three minutes. Month and day are taken from separate cycles of 30 days and 28
  // days, so every date is valid, but the times do not rise steadily with `i`. For i = 20000,
  // minutes is 60000: month 2, day 1 + 41 % 28 = 14, hour 1000 % 24 = 16, giving
  // 2024-02-14T16:00:20.000Z.
  const int64_t minutes = i * 3;
  char time[40];
  std::snprintf(time, sizeof time, "2024-%02d-%02dT%02d:%02d:%02d.%03dZ",
                static_cast<int>(1 + (minutes / 43200) % 12),
                static_cast<int>(1 + (minutes / 1440) % 28), static_cast<int>((minutes / 60) % 24),
                static_cast<int>(minutes % 60), static_cast<int>(i % 60),
                static_cast<int>(i % 1000));
  r.TimeUtc = time;
  r.Station = stations[i % 3];
  r.User = users[(i / 7) % 3];
  // One draw from 0 to 99 picks the job: 85 in 100 are creates, 10 deletes, 3 image writes and 2
  // the last kind.
  const int kind = static_cast<int>(random() % 100);
  r.Job = kind < 85   ? register_job::Create
          : kind < 95 ? register_job::Delete
          : kind < 98 ? register_job::WriteImage
                      : register_job::DCard;
  r.Uid = Hex(random() & 0xFFFFFFFFu, 8);
  r.Before.Kind = "Чистая карта";
  r.Before.KindCode = register_kind::Transport;
  r.Before.WorkSector = 1;
  // The other jobs keep Number, Holder and After as constructed, and Row turns an absent number
  // into NULL columns.
  if (r.Job == register_job::Create || r.Job == register_job::Delete) {
    // The code wraps at 65536 and the facility then goes up by one, so no two values of `i` share
    // a facility and code. For i = 70000 that is facility 13, code 4464, printed as "013/04464",
    // and the controller number is 13 * 65536 + 4464 = 856432.
    const int64_t code = i % 65536;
    RegisterNumber n;
    n.Facility = 12 + (i / 65536);
    n.Code = code;
    n.Mask = "00.00.00.00.00.00.00.00";
    char number[16];
    std::snprintf(number, sizeof number, "%03d/%05d", static_cast<int>(n.Facility),
                  static_cast<int>(code));
    n.Number = number;
    // 8 + 8 + 16 digits make 32, and the last 16 hold `i` itself, which keeps the blocks distinct.
    n.Block = Hex(static_cast<uint64_t>(n.Facility), 8) + Hex(static_cast<uint64_t>(code), 8) +
              Hex(static_cast<uint64_t>(i), 16);
    n.ControllerDecimal = std::to_string(n.Facility * 65536 + code);
    n.ControllerHex = "0x" + Hex(static_cast<uint64_t>(n.Facility * 65536 + code), 6);
    // As long as a block, 32 digits, but with the code and the counter zeroed, so all numbers of
    // one facility share a series.
    n.Series = Hex(static_cast<uint64_t>(n.Facility), 8) + std::string(24, '0');
    r.Number = n;
    r.Holder.Name = std::string(surnames[random() % 10]) + " " + names[random() % 6];
    r.Holder.Department = departments[random() % 5];
    r.Holder.PersonnelNo = std::to_string(1000 + random() % 9000);
    if (i % 50 == 0) r.Holder.Note = "временный пропуск";
    r.After.Kind = "Рабочая карта";
    r.After.HasNumber = true;
    r.After.Facility = n.Facility;
    r.After.Code = code;
    r.After.Mask = n.Mask;
    r.After.Number = n.Number;
    r.After.WorkSector = 1;
    r.After.KindCode = register_kind::SystemKey;
  }
  // A second draw, independent of the job: 90 in 100 done, 5 failed, 3 unconfirmed, 2 incomplete.
  const int result = static_cast<int>(random() % 100);
  r.Result = result < 90   ? RecordResult::Done
             : result < 95 ? RecordResult::Failed
             : result < 98 ? RecordResult::Unconfirmed
                           : RecordResult::Incomplete;
  if (r.Result == RecordResult::Failed) r.Message = "Ошибка записи";
  if (r.Result == RecordResult::Unconfirmed)
    r.Message = "Ошибка записи\nКарта убрана со считывателя: запись не проверена";
  r.Version = "1.4.0";
  r.Completed = r.Result != RecordResult::Incomplete;
  // Derived from the result and the message, so it has to come after both are set.
  r.Outcome = RecordOutcomeText(r.Result, r.Message);
  return r;
}

// A null QVariant is bound as SQL NULL, so an empty text is stored as NULL and not as an empty
// string.
QVariant Text(const std::string& s) {
  return s.empty() ? QVariant() : QVariant(QString::fromStdString(s));
}

// The values are bound by position, so their order and number must match Columns exactly: 20 here,
// 2 search texts, then 7 for each of the two card states, 36 in all. A column added in one place
// must be added in the other.
std::vector<QVariant> Row(const RegisterRecord& r) {
  const RegisterNumber* n = r.Number ? &*r.Number : nullptr;
  // The argument is evaluated before the lambda can test `n`, which is why the calls below check
  // the pointer themselves before reading through it.
  auto num = [&](int64_t v) { return n ? QVariant(static_cast<qint64>(v)) : QVariant(); };
  std::vector<QVariant> row = {QString::fromStdString(r.TimeUtc),
                               QString::fromStdString(r.Station),
                               QString::fromStdString(r.User),
                               QString::fromStdString(r.Job),
                               QString::fromStdString(r.Uid),
                               num(n ? n->Facility : 0),
                               num(n ? n->Code : 0),
                               n ? Text(n->Mask) : QVariant(),
                               n ? Text(n->Number) : QVariant(),
                               n ? Text(n->Block) : QVariant(),
                               QString::fromStdString(r.Version),
                               n ? Text(n->ControllerDecimal) : QVariant(),
                               n ? Text(n->ControllerHex) : QVariant(),
                               Text(r.Holder.Name),
                               Text(r.Holder.Department),
                               Text(r.Holder.PersonnelNo),
                               Text(r.Holder.Note),
                               n ? Text(n->Series) : QVariant(),
                               static_cast<int>(r.Result),
                               Text(r.Message)};
  // The direct insert goes around the register's own Begin and Complete, so the search columns are
  // computed here with the journal's functions.
  row.push_back(QString::fromStdString(journal::SearchText(r)));
  row.push_back(QString::fromStdString(journal::HolderSearchText(r.Holder)));
  for (const RegisterCard* c : {&r.Before, &r.After}) {
    row.push_back(Text(c->Kind));
    row.push_back(c->HasNumber ? QVariant(static_cast<qint64>(c->Facility)) : QVariant());
    row.push_back(c->HasNumber ? QVariant(static_cast<qint64>(c->Code)) : QVariant());
    row.push_back(c->HasNumber ? Text(c->Mask) : QVariant());
    row.push_back(c->HasNumber ? Text(c->Number) : QVariant());
    // A negative sector means none is known and becomes NULL; sector 0 is a real value and is
    // kept.
    row.push_back(c->WorkSector >= 0 ? QVariant(c->WorkSector) : QVariant());
    row.push_back(c->KindCode ? QVariant(*c->KindCode) : QVariant());
  }
  return row;
}

// The names in the order Row produces its values. Fill counts the commas to get the number of
// placeholders, so no name may contain one and the list must not end with one.
const char* const Columns =
    "time_utc, station, user_name, job, uid, facility, code, mask, number, number_block, "
    "version, controller_decimal, controller_hex, holder_name, holder_department, "
    "holder_personnel_no, holder_note, number_series, result_code, message, search_text, "
    "holder_search, "
    "before_kind, before_facility, before_code, before_mask, before_number, before_sector, "
    "before_kind_code, after_kind, after_facility, after_code, after_mask, after_number, "
    "after_sector, after_kind_code";

// The register made by the program (its schema), then the records put straight into its
// table, a few hundred rows a statement, in one transaction.
std::string Fill(const std::string& where) {
  journal::Location loc;
  std::string error;
  if (!journal::ParseLocation(where, loc, error)) return error;
  {
    // Open creates the table the inserts below need. The inner scope destroys this register before
    // the bulk connection is opened.
    journal::SqlRegister reg(loc);
    if (std::string e = reg.Open(); !e.empty()) return e;
  }
  const bool postgres = loc.Type == journal::Location::Kind::Postgres;
  const QString name = "bench-fill";
  {
    // The connection and its query live in this block so that both are gone before removeDatabase,
    // which Qt requires: removing a connection still in use leaves its queries broken.
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? "QPSQL" : "QSQLITE", name);
    if (postgres) {
      db.setHostName(QString::fromStdString(loc.Host));
      db.setDatabaseName(QString::fromStdString(loc.Database));
      db.setUserName(QString::fromStdString(loc.User));
    } else {
      db.setDatabaseName(QString::fromStdString(loc.Path));
    }
    if (!db.open()) return db.lastError().text().toStdString();
    QSqlQuery q(db);
    // With no explicit transaction every INSERT would commit by itself, and SQLite would sync the
    // file for each row.
    q.exec("BEGIN");
    // A fixed seed, started afresh on every call, gives both back ends the same records and makes
    // runs comparable.
    std::mt19937_64 random(21);
    // SQLite takes a row a statement as fast as many; a server's round trips are fewer with
    // a few hundred rows each. The statement is prepared once.
    const int perStatement = postgres ? 100 : 1;
    // 35 commas make 36 columns, so a PostgreSQL statement of 100 rows carries 3600 parameters,
    // well under the protocol's limit of 65535. Raising the rows per statement has to respect that
    // limit.
    const int columns = static_cast<int>(QString(Columns).count(',')) + 1;
    QStringList marks;
    for (int c = 0; c < columns; ++c) marks << "?";
    const QString one = "(" + marks.join(",") + ")";
    auto prepare = [&](int rows) {
      QStringList all;
      for (int i = 0; i < rows; ++i) all << one;
      return q.prepare(
          QString("INSERT INTO card_records (%1) VALUES %2").arg(Columns, all.join(",")));
    };
    // The row count the current statement was prepared for. Only a change of count prepares again:
    // 250 records at 100 a statement run as 100, 100 and 50, with two prepares.
    int prepared = 0;
    for (int64_t at = 0; at < recordCount; at += perStatement) {
      const int n = static_cast<int>(std::min<int64_t>(perStatement, recordCount - at));
      if (n != prepared) {
        if (!prepare(n)) return q.lastError().text().toStdString();
        prepared = n;
      }
      // Runs on across the rows of one statement: with 36 columns the second row starts at place
      // 36.
      int place = 0;
      for (int i = 0; i < n; ++i)
        for (const QVariant& v : Row(Realistic(at + i, random))) q.bindValue(place++, v);
      if (!q.exec()) return q.lastError().text().toStdString();
    }
    if (!q.exec("COMMIT")) return q.lastError().text().toStdString();
    // Gives the planner statistics on the freshly loaded table; until they exist it would choose
    // plans from default guesses, and the timings would reflect those.
    if (postgres) q.exec("ANALYZE card_records");
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return {};
}

// The peak resident size from now on: the kernel's high-water mark, reset.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
// The line reads like "VmHWM:  204800 kB": substr(6) drops the label, stod skips the blanks and
// stops at the unit, and 204800 / 1024 gives 200 MB. Without such a line the result is 0.
double PeakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
// The size at this moment, not the peak. Callers take it before ResetPeak, so that PeakMb minus
// this value is the growth during the measured step.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// 0 is SQLite and anything else PostgreSQL; the number is the first argument of every benchmark
// registered below.
const std::string& Where(int backEnd) { return backEnd == 0 ? sqliteUri : pgUri; }

// On failure the state is already marked as skipped with the reason, so a caller that gets null
// just returns.
std::unique_ptr<journal::SqlRegister> OpenRegister(benchmark::State& state) {
  const std::string& where = Where(static_cast<int>(state.range(0)));
  if (where.empty()) {
    state.SkipWithError("no register (PostgreSQL could not be started?)");
    return nullptr;
  }
  journal::Location loc;
  std::string error;
  // The result is not tested here because main has already had Fill parse the same address, and
  // clears it when that fails.
  journal::ParseLocation(where, loc, error);
  auto reg = std::make_unique<journal::SqlRegister>(loc);
  if (std::string e = reg->Open(); !e.empty()) {
    state.SkipWithError(e.c_str());
    return nullptr;
  }
  return reg;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The page made and shown: the records it shows are read as it is shown.
void BM_PageOpen(benchmark::State& state) {
  auto reg = OpenRegister(state);
  if (!reg) return;
  double peak = 0;
  for (auto _ : state) {
    // The order matters: the baseline is read first, then the high-water mark is reset, then the
    // clock starts, so neither /proc access is timed.
    const double before = ResidentMb();
    ResetPeak();
    const auto t0 = Clock::now();
    auto page = std::make_unique<app::JournalPage>(reg.get(), QString());
    page->resize(1000, 600);
    page->show();
    // Showing a widget only queues its events; handling them inside the timed stretch is what
    // brings the first paint into the measurement.
    QApplication::processEvents();
    state.SetIterationTime(Seconds(t0));
    peak = std::max(peak, PeakMb() - before);
    // The page is destroyed and its leftover events are handled after the time is recorded, so the
    // next iteration starts with no page alive.
    page.reset();
    QApplication::processEvents();
  }
  state.counters["peak_growth_mb"] = peak;
}

// Chosen by the second benchmark argument; a text added here also needs the variant count in the
// registration raised. The capitals in the second differ from the surname as filled, so it
// exercises case.
const char* const FilterTexts[] = {"и", "ИВАНОВ", "c0ffee"};

// One reload through the filter as the operator typed it (the page's own delay left out): its
// first screenful; and, as counted_ms, until the page has counted what the filter keeps.
void BM_PageFilter(benchmark::State& state) {
  auto reg = OpenRegister(state);
  if (!reg) return;
  app::JournalPage page(reg.get(), QString());
  page.resize(1000, 600);
  page.show();
  QApplication::processEvents();
  // The widgets are found by object name, and the cast below holds only while the table shows a
  // JournalModel directly, with no proxy model between.
  auto* filter = page.findChild<QLineEdit*>("JournalFilter");
  const auto* model =
      static_cast<const app::JournalModel*>(page.findChild<QTableView*>("JournalTable")->model());
  double peak = 0, counted = 0;
  for (auto _ : state) {
    {
      // Without the blocker setText would emit textChanged and could set off the page's own reload
      // beside the Refresh that is timed.
      const QSignalBlocker quiet(filter);
      filter->setText(QString::fromUtf8(FilterTexts[state.range(1)]));
    }
    const double before = ResidentMb();
    ResetPeak();
    const auto t0 = Clock::now();
    page.Refresh();
    QApplication::processEvents();
    // The iteration's time is fixed here, before the wait for the count; counted_ms runs from the
    // same start and keeps the slowest iteration.
    state.SetIterationTime(Seconds(t0));
    while (model->Counting()) QApplication::processEvents();
    counted = std::max(counted, Seconds(t0) * 1000);
    peak = std::max(peak, PeakMb() - before);
    {
      const QSignalBlocker quiet(filter);
      filter->clear();
    }
  }
  state.counters["peak_growth_mb"] = peak;
  state.counters["counted_ms"] = counted;
  state.SetLabel(FilterTexts[state.range(1)]);
}

// A click on a column's header, and the first screenful in the new order.
void BM_PageSort(benchmark::State& state) {
  auto reg = OpenRegister(state);
  if (!reg) return;
  app::JournalPage page(reg.get(), QString());
  page.resize(1000, 600);
  page.show();
  QApplication::processEvents();
  auto* table = page.findChild<QTableView*>("JournalTable");
  const int column = static_cast<int>(state.range(1));
  Qt::SortOrder order = Qt::AscendingOrder;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    table->sortByColumn(column, order);
    QApplication::processEvents();
    state.SetIterationTime(Seconds(t0));
    // Flipped each time so that every iteration asks for the opposite of the order now shown:
    // ascending, descending, ascending for three runs.
    order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  }
}

// The holder's name completing as it is typed: the distinct names among the records whose
// holder is like the text. The first variant is the whole register read, as entering the
// field once did.
const char* const HolderTexts[] = {"(the whole register)", "иВАН", "Зайцев"};

void BM_HolderNames(benchmark::State& state) {
  auto reg = OpenRegister(state);
  if (!reg) return;
  // Variant 0 walks all records and uses its text merely as a label; the others search. "Зайцев"
  // is not among the generated surnames, so that variant measures a search that finds nobody.
  const int64_t variant = state.range(1);
  size_t names = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (variant == 0) {
      std::set<std::string> seen;
      reg->ForEach({}, [&](RegisterRecord& r) {
        if (!r.Holder.Name.empty()) seen.insert(r.Holder.Name);
        return true;
      });
      names = seen.size();
    } else {
      names = app::DistinctHolders(*reg, HolderTexts[variant]).size();
    }
    state.SetIterationTime(Seconds(t0));
  }
  state.counters["names"] = static_cast<double>(names);
  state.SetLabel(HolderTexts[variant]);
}

// Indexed by the second benchmark argument; the count of 4 in the registration of BM_Command must
// follow this list.
const std::vector<std::vector<std::string>> Commands = {
    {"journal", "list"},
    {"journal", "list", "--json"},
    {"journal", "export", "--csv", "-"},
    {"journal", "export", "--profile", "server"},
};

// The commands are started by a small process forked before this one grew: a child's peak
// resident size counts the memory of the process it was forked from, so each command's own
// peak is read apart from the bench's.
struct Outcome {
  // Sent through the pipe as raw bytes. Both ends are the same program image after a fork, so the
  // layout agrees, but the members must stay plain values.
  double Seconds = 0;
  long MaxRssKb = 0;
  // -1 is not the status of a normal exit: its low seven bits are 127, not 0, so WIFEXITED is
  // false and BM_Command reports a failure.
  int Status = -1;
};
int toLauncher = -1, fromLauncher = -1;

// A pipe may deliver fewer bytes than asked for, hence the loop. End of file and a read error both
// give false.
bool ReadAll(int fd, void* data, size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The launcher: a request is its length, then the register and the arguments, each ended by
// a NUL; the answer an Outcome.
[[noreturn]] void Launcher(int in, int out) {
  while (true) {
    uint32_t size = 0;
    // The read fails once the bench has gone and its end of the pipe is closed, which is how the
    // launcher ends. _exit skips the exit handlers and stream buffers copied from the bench by
    // fork.
    if (!ReadAll(in, &size, sizeof size)) _exit(0);
    std::string request(size, '\0');
    if (!ReadAll(in, request.data(), size)) _exit(0);
    std::vector<std::string> parts;
    // Run leaves the final NUL off, so three separators give four parts and no empty argument
    // follows the last one. Part 0 is the register's address, part 1 the program, the rest its
    // arguments.
    for (size_t at = 0; at != std::string::npos;) {
      const size_t end = request.find('\0', at);
      parts.push_back(request.substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? end : end + 1;
    }
    Outcome o;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      // Set in the child alone, so the address of one request does not carry over to the next.
      setenv("TARVIK_JOURNAL", parts[0].c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      std::vector<char*> argv;
      for (size_t i = 1; i < parts.size(); ++i) argv.push_back(parts[i].data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails; the non-zero status then makes BM_Command skip with an
      // error.
      _exit(127);
    }
    rusage usage{};
    // wait4 returns the usage of this one child, while getrusage for children would give the
    // largest of all commands so far. On Linux ru_maxrss is in kilobytes. The time includes fork
    // and exec but not the pipe traffic.
    wait4(pid, &o.Status, 0, &usage);
    o.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.MaxRssKb = usage.ru_maxrss;
    if (write(out, &o, sizeof o) != sizeof o) _exit(1);
  }
}

void StartLauncher() {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return;
  if (fork() == 0) {
    // If the child kept its copy of the writing end, its own read would never see end of file and
    // the launcher would outlive the bench.
    close(down[1]);
    close(up[0]);
    Launcher(down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  toLauncher = down[1];
  fromLauncher = up[0];
}

Outcome Run(const std::string& where, const std::vector<std::string>& argv) {
  std::string request = where + '\0';
  for (const std::string& a : argv) request += a + '\0';
  // Drops the NUL after the last argument, which the launcher would otherwise split into an extra
  // empty argument.
  request.pop_back();
  const auto size = static_cast<uint32_t>(request.size());
  Outcome o;
  // One request is answered before the next is sent, so the answers need no tag. If the pipes were
  // never made the descriptors are still -1, the write fails and the status stays -1.
  if (write(toLauncher, &size, sizeof size) != sizeof size ||
      write(toLauncher, request.data(), size) != static_cast<ssize_t>(size) ||
      !ReadAll(fromLauncher, &o, sizeof o))
    o.Status = -1;
  return o;
}

// The command run as the operator runs it.
void BM_Command(benchmark::State& state) {
  const std::string& where = Where(static_cast<int>(state.range(0)));
  if (where.empty()) {
    state.SkipWithError("no register");
    return;
  }
  const char* cli = std::getenv("TARVIK_BENCH_CLI");  // another build's program
  std::vector<std::string> argv = {cli != nullptr ? cli : TARVIK_CLI};
  std::string label;
  for (const std::string& a : Commands[static_cast<size_t>(state.range(1))]) {
    argv.push_back(a);
    label += a + " ";
  }
  long peakKb = 0;
  for (auto _ : state) {
    const Outcome o = Run(where, argv);
    state.SetIterationTime(o.Seconds);
    if (!WIFEXITED(o.Status) || WEXITSTATUS(o.Status) != 0) {
      state.SkipWithError(("tarvik " + label + "failed: " + std::to_string(o.Status)).c_str());
      return;
    }
    peakKb = std::max(peakKb, o.MaxRssKb);
  }
  state.counters["maxrss_mb"] = static_cast<double>(peakKb) / 1024.0;
  state.SetLabel(label);
}

// TARVIK_BENCH_RUNS: how many times each is measured (3).
int Runs() {
  // atoi gives 0 for text that is not a number, and the floor of 1 turns that into a single run.
  const char* runs = std::getenv("TARVIK_BENCH_RUNS");
  return runs != nullptr ? std::max(1, std::atoi(runs)) : 3;
}

// Every back end with every variant: 3 variants give (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
void BackEnds(benchmark::internal::Benchmark* b, int variants) {
  for (int backEnd : {0, 1})
    for (int v = 0; v < variants; ++v) b->Args({backEnd, v});
}

// These registrations are static initialisers, so Runs() reads its environment variable before
// main begins. UseManualTime makes the reported time the one passed to SetIterationTime.
BENCHMARK(BM_PageOpen)->Apply([](auto* b) {
                        b->Arg(0)->Arg(1);
                      }) -> Unit(benchmark::kMillisecond) -> Iterations(Runs()) -> UseManualTime();
BENCHMARK(BM_PageFilter)
    ->Apply([](auto* b) { BackEnds(b, 3); }) -> Unit(benchmark::kMillisecond) -> Iterations(Runs())
        -> UseManualTime();
// "Станция" and "Владелец".
BENCHMARK(BM_PageSort)
    ->Apply([](auto* b) {
      for (int backEnd : {0, 1})
        for (int column : {1, 6}) b->Args({backEnd, column});
    }) -> Unit(benchmark::kMillisecond) -> Iterations(Runs()) -> UseManualTime();
BENCHMARK(BM_HolderNames)
    ->Apply([](auto* b) { BackEnds(b, 3); }) -> Unit(benchmark::kMillisecond) -> Iterations(Runs())
        -> UseManualTime();
BENCHMARK(BM_Command)->Apply([](auto* b) {
                       BackEnds(b, 4);
                     }) -> Unit(benchmark::kMillisecond) -> Iterations(Runs()) -> UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // Has to stay first: a launcher forked after Qt is loaded up or the registers are filled would
  // pass that larger size on to every command's peak.
  StartLauncher();
  // Read when QApplication is constructed, so it must be set before; the offscreen platform lets
  // the pages be shown without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (const char* n = std::getenv("TARVIK_BENCH_RECORDS")) recordCount = std::atoll(n);
  // Lives until main returns, which keeps the file and the server in place for all the benchmarks.
  const tarvik::bench::BenchRegisters registers("register-scale-bench",
                                                "/tmp/tarvik-pgscale-XXXXXX");
  sqliteUri = registers.SqlitePath;
  pgUri = registers.PgUri;
  // Pointers to the globals, so that a failed fill can clear the address and have that back end
  // skipped while the other still runs.
  for (std::string* where : {&sqliteUri, &pgUri}) {
    if (where->empty()) continue;
    const auto t0 = Clock::now();
    if (const std::string error = Fill(*where); !error.empty()) {
      std::fprintf(stderr, "cannot fill %s: %s\n", where->c_str(), error.c_str());
      where->clear();
    } else {
      std::fprintf(stderr, "filled %s with %lld records in %.1f s\n", where->c_str(),
                   static_cast<long long>(recordCount), Seconds(t0));
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
