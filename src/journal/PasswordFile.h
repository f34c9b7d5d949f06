#pragma once
// libpq's password file, where a desk keeps the register server's password instead of the
// settings file: PGPASSFILE when set, else ~/.pgpass (POSIX) or
// %APPDATA%\postgresql\pgpass.conf (Windows). One `host:port:database:user:password` a line,
// ':' and '\' escaped with '\'; libpq ignores the file on POSIX unless only its owner may read it.
#include <string>
#include <string_view>

namespace tarvik::journal {

struct PasswordEntry {
  std::string Host, Port, Database, User, Password;
};

// Where libpq looks for it; empty when neither PGPASSFILE nor the user's folder is known.
std::string PasswordFilePath();

// `field` with ':' and '\' escaped, as the file needs them.
std::string EscapePasswordField(std::string_view field);

// `text` (the file as it was) with the line for the entry's host:port:database:user replaced
// by one with its password, or added at the end. Comments and other lines are kept.
std::string WithPassword(std::string_view text, const PasswordEntry& entry);

// Writes the entry into the file at `path` (replaced atomically, the owner's alone). False
// with the reason, which never holds the password.
bool StorePassword(const std::string& path, const PasswordEntry& entry, std::string& error);

}  // namespace tarvik::journal
