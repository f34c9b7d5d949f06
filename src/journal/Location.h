#pragma once
// Where the register lives: `TARVIK_JOURNAL` holds a file path (SQLite), a `postgresql://`
// URI in libpq's forms, or "none"; unset, it is the default file (journal/SharedRegister.h).
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::journal {

struct Location {
  enum class Kind { None, Sqlite, Postgres };
  Kind Type = Kind::None;
  std::string Path;  // SQLite: the database file
  // The default file of this account alone: no register was named, and the machine's shared
  // one (journal/SharedRegister.h) is missing or closed to this account.
  bool Private = false;

  // PostgreSQL, decoded. Empty fields are left to libpq's defaults (PGHOST, the password
  // file, the login name...).
  std::string Host;  // a name, an address or a socket directory
  int Port = 0;      // 0: the default
  std::string Database;
  std::string User;
  std::string Password;
  std::vector<std::pair<std::string, std::string>> Options;  // other parameters, as given

  // For the operator: the path, or the URI without its password and sslpassword.
  std::string Shown;

  // What must never be shown: the password and the client key's passphrase (sslpassword).
  std::vector<std::string> Secrets() const;
};

// Parses a `TARVIK_JOURNAL` value. False with the reason in `error` for a URI that libpq
// would not take either; the reason never carries the password.
bool ParseLocation(std::string_view text, Location& out, std::string& error);

// The location in force: `TARVIK_JOURNAL`, else register.location of the user's tarvik.conf,
// else the site's (site/SiteSettings.h), else the default file: the machine's shared one,
// or the user's own (journal/SharedRegister.h).
// Problems with the settings files are not reported here (the programs report them once at
// start); an unusable value in force is.
bool LocationInForce(Location& out, std::string& error);

// The same, by its older name.
bool LocationFromEnvironment(Location& out, std::string& error);
// The default file (journal/SharedRegister.h).
std::string DefaultJournalPath();

// How long a job waits for another desk's hold on the register: register.wait of
// tarvik.conf (whole seconds), else 15 s.
std::chrono::milliseconds RegisterWaitInForce();

// Empty when `value` may stand as register.location in a settings file; else why not: a
// value the register cannot use, or one that holds a password.
std::string LocationRefusal(std::string_view value);

// A driver's message with the location's secrets blanked out where they stand as words of
// their own, and the value of any password= or sslpassword= it quotes.
std::string WithoutSecrets(std::string text, const Location& where);

}  // namespace tarvik::journal
