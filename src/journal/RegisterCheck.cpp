/*
 * Tries to open a register and turns the driver's error text into a trouble the operator can act
 * on. CheckRegister opens a SqlRegister of its own, gives the error to TroubleOf for sorting and
 * takes the operator's line from TroubleText; the driver's text goes along as the detail. The
 * sorting looks for English phrases in lower case, and their order matters because one message can
 * contain several.
 */
#include "journal/RegisterCheck.h"

#include <QString>

#include "journal/SqlRegister.h"

namespace tarvik::journal {
namespace {

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

RegisterTrouble TroubleOf(std::string_view driverText) {
  const std::string text =
      QString::fromUtf8(driverText.data(), static_cast<qsizetype>(driverText.size()))
          .toLower()
          .toStdString();
  if (text.empty()) return RegisterTrouble::None;
  // Every connection failure of libpq begins "connection to server ... failed:", also when
  // the server answered and refused the login: what the server said is looked at first.
  if (Has(text, "database \"") && Has(text, "\" does not exist"))
    return RegisterTrouble::NoDatabase;
  for (std::string_view login : {"password authentication failed", "no password supplied",
                                 "authentication failed", "role \"", "no pg_hba.conf entry"}) {
    if (Has(text, login)) return RegisterTrouble::Login;
  }
  for (std::string_view gone :
       {"connection refused", "could not connect", "timeout expired", "no such file or directory",
        "could not translate host name", "name or service not known", "network is unreachable",
        "no route to host", "server closed the connection", "host is unreachable",
        "the database system is starting up", "the database system is shutting down"}) {
    if (Has(text, gone)) return RegisterTrouble::Unreachable;
  }
  // Text with none of these phrases, such as a message in another language, ends here.
  return RegisterTrouble::Other;
}

std::string TroubleText(RegisterTrouble trouble, Location::Kind kind) {
  switch (trouble) {
    case RegisterTrouble::None:
      return "Подключение установлено";
    case RegisterTrouble::Unreachable:
      return "Сервер недоступен: проверьте адрес и порт, запущен ли сервер и есть ли сеть";
    case RegisterTrouble::Login:
      return "Неверный пароль или пользователь";
    case RegisterTrouble::NoDatabase:
      return "На сервере нет такой базы данных";
    case RegisterTrouble::Other:
      break;
  }
  return kind == Location::Kind::Postgres ? "Не удалось открыть журнал карт на сервере"
                                          : "Не удалось открыть файл журнала карт";
}

RegisterCheck CheckRegister(Location where, int timeoutSeconds) {
  RegisterCheck check;
  if (where.Type == Location::Kind::None) {
    check.Text = "Журнал карт не ведётся";
    return check;
  }
  // A connect_timeout already among the location's options wins over `timeoutSeconds`.
  bool timeout = false;
  for (const auto& option : where.Options) timeout = timeout || option.first == "connect_timeout";
  if (!timeout) where.Options.emplace_back("connect_timeout", std::to_string(timeoutSeconds));
  // Kept aside because `where` is moved into the register below.
  const Location::Kind kind = where.Type;
  std::string error;
  {
    // The inner scope closes the trial register before its error is sorted; the text has been
    // copied out by then.
    SqlRegister reg(std::move(where));
    error = reg.Open();
  }
  check.Trouble = TroubleOf(error);
  // Without this, a file error such as "no such file or directory" would be reported as an
  // unreachable server.
  if (kind == Location::Kind::Sqlite && check.Trouble != RegisterTrouble::None)
    check.Trouble = RegisterTrouble::Other;  // a file has no server, password or database
  check.Text = TroubleText(check.Trouble, kind);
  check.Detail = error;
  return check;
}

}  // namespace tarvik::journal
