/*
 * Turns the text that names the card register's place into a Location, and masks passwords in
 * texts to be shown. ParseLocation tells "none", a PostgreSQL URI and a full file path apart;
 * ParseUri splits the URI and builds a Shown text that leaves passwords out. LocationInForce feeds
 * ParseLocation the configured value or, with none set, the default register's file.
 * WithoutSecrets takes the secrets to mask from a Location that has been parsed already.
 */
#include "journal/Location.h"

#include <QDir>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "journal/SharedRegister.h"
#include "site/SiteSettings.h"

namespace tarvik::journal {
namespace {

// Parameters whose value is a secret: kept out of what is shown and of the settings files.
bool IsSecretParameter(std::string_view key) { return key == "password" || key == "sslpassword"; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes %-escapes: "%41" gives 4 * 16 + 1 = 65, the letter A, while '+' stays as it is. An escape
// cut short or with a non-hex digit fails, and `out` then holds just what was decoded before it.
bool Decode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// At most five digits are let in, so the sum stays below 100000 and cannot overflow before the
// range check. Empty text is refused, so a host ending in ':' fails. `port` changes on success
// only.
bool ParsePort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return false;
  port = v;
  return true;
}

// The URI is cut at its raw separators and each piece decoded afterwards, so an escaped '@', ':'
// or '/' in a name or password does not split it. On failure `out` may be partly filled.
bool ParseUri(std::string_view text, size_t schemeEnd, Location& out, std::string& error) {
  std::string_view rest = text.substr(schemeEnd);
  std::string_view query;
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view authority = rest, path;
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    path = rest.substr(slash + 1);
  }
  std::string shownAuthority(authority);
  // The last '@' ends the user part and the first ':' in it starts the password, so a password may
  // hold both characters unescaped.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    std::string_view user = userinfo;
    if (const size_t colon = userinfo.find(':'); colon != std::string_view::npos) {
      user = userinfo.substr(0, colon);
      if (!Decode(userinfo.substr(colon + 1), out.Password)) {
        error = "the password in the URI has a bad %-escape";
        return false;
      }
    }
    if (!Decode(user, out.User)) {
      error = "the user name in the URI has a bad %-escape";
      return false;
    }
    shownAuthority = std::string(user) + "@" + std::string(authority.substr(at + 1));
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  // An IPv6 address has colons of its own, so the brackets are needed to tell its end from the
  // start of a port.
  if (!host.empty() && host.front() == '[') {  // [IPv6]:port
    const size_t close = host.find(']');
    if (close == std::string_view::npos) {
      error = "unclosed '[' in the URI's host";
      return false;
    }
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':' || !ParsePort(host.substr(close + 2), out.Port)) {
        error = "bad port in the URI";
        return false;
      }
    }
    host = host.substr(1, close - 1);
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!ParsePort(host.substr(colon + 1), out.Port)) {
      error = "bad port in the URI";
      return false;
    }
    host = host.substr(0, colon);
  }
  if (host.find(',') != std::string_view::npos) {
    error = "several hosts in one URI are not supported";
    return false;
  }
  if (!Decode(host, out.Host) || !Decode(path, out.Database)) {
    error = "bad %-escape in the URI";
    return false;
  }

  std::string shownQuery;
  // Parameters are read after the authority and path, so a host, port, dbname, user or password
  // given here replaces the one found there. Empty items, as in "a=1&&b=2", are skipped.
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error = "a URI parameter without '=': " + std::string(item);
      return false;
    }
    std::string key, value;
    if (!Decode(item.substr(0, eq), key) || !Decode(item.substr(eq + 1), value)) {
      error = "bad %-escape in the URI's parameters";
      return false;
    }
    // The decoded key is tested, so a secret parameter spelled with escapes is left out too; the
    // others are shown as typed.
    if (!IsSecretParameter(key)) shownQuery += (shownQuery.empty() ? "?" : "&") + std::string(item);
    if (key == "host") {
      out.Host = value;
    } else if (key == "port") {
      if (!ParsePort(value, out.Port)) {
        error = "bad port in the URI";
        return false;
      }
    } else if (key == "dbname") {
      out.Database = value;
    } else if (key == "user") {
      out.User = value;
    } else if (key == "password") {
      out.Password = value;
    } else {
      for (char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
          error = "bad URI parameter name: " + key;
          return false;
        }
      }
      if (value.find_first_of(";'\\ ") != std::string::npos) {
        error = "the URI parameter " + key + " holds a character the driver cannot pass";
        return false;
      }
      out.Options.emplace_back(key, value);
    }
  }
  // After the scheme, "u:p@h:5432/db?password=x&sslmode=require" is shown as
  // "u@h:5432/db?sslmode=require".
  out.Shown = std::string(text.substr(0, schemeEnd)) + shownAuthority +
              (path.empty() && rest.find('/') == std::string_view::npos ? std::string()
                                                                        : "/" + std::string(path)) +
              shownQuery;
  return true;
}

}  // namespace

// Starts from a blank Location, so no field of an earlier parse remains. The known schemes must be
// tested before "://", which refuses every other URI; what is left is taken as a file path.
bool ParseLocation(std::string_view text, Location& out, std::string& error) {
  out = Location{};
  if (text == "none") {
    out.Type = Location::Kind::None;
    out.Shown = "none";
    return true;
  }
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (text.substr(0, scheme.size()) == scheme) {
      out.Type = Location::Kind::Postgres;
      return ParseUri(text, scheme.size(), out, error);
    }
  }
  if (text.empty()) {
    error = "TARVIK_JOURNAL is empty";
    return false;
  }
  if (text.find("://") != std::string_view::npos) {
    error = "TARVIK_JOURNAL: only postgresql:// URIs and file paths are known";
    return false;
  }
  QString given = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // "~" is the shell's; the settings file and the environment hand it over as it stands.
  if (given == "~" || given.startsWith("~/") || given.startsWith("~\\"))
    given = QDir::homePath() + given.mid(1);
  // A relative path would mean another file in every folder the program is started from:
  // a new, empty register whose next code is 0.
  if (QDir::isRelativePath(given)) {
    error =
        "the register's file must be given with its full path (a relative path depends on"
        " the folder the program starts in): " +
        std::string(text);
    return false;
  }
  out.Type = Location::Kind::Sqlite;
  const QString path = QDir::cleanPath(given);
  out.Path = QDir::toNativeSeparators(path).toStdString();
  out.Shown = out.Path;
  return true;
}

bool LocationInForce(Location& out, std::string& error) {
  // TARVIK_JOURNAL is read as Unicode: on Windows getenv() gives the ANSI code page, in which
  // a folder named in Cyrillic on a PC with another code page (or any name beyond it) is lost.
  const site::Value where = site::LoadSettings().Get("register.location");
  if (!where.Set) {
    const DefaultRegister mine = DefaultRegisterFile();
    if (!ParseLocation(mine.Path, out, error)) return false;
    // Set after the parse, because ParseLocation resets the whole Location.
    out.Private = !mine.Shared;
    return true;
  }
  if (ParseLocation(where.Text, out, error)) return true;
  if (where.From != site::Source::Environment)
    error = "register.location (" + where.File + ", строка " + std::to_string(where.Line) +
            "): " + error;
  return false;
}

std::chrono::milliseconds RegisterWaitInForce() {
  // A value the settings refused is not Set, so what is Set is a number in range.
  const site::Value wait = site::LoadSettings().Get("register.wait");
  return std::chrono::seconds(wait.Set ? std::stoi(wait.Text) : site::DefaultRegisterWaitSeconds);
}

// Gives LocationInForce's answer, so the settings file and the default register count here too,
// not the environment alone.
bool LocationFromEnvironment(Location& out, std::string& error) {
  return LocationInForce(out, error);
}

// An empty result means no objection. After the settings' own check, a full parse finds secrets
// held in the URI's query as well; the settings are then asked about a sample URI, so the text
// returned cannot quote the real secret.
std::string LocationRefusal(std::string_view value) {
  if (std::string why = site::ValueRefusal("register.location", value); !why.empty()) return why;
  Location where;
  std::string error;
  if (!ParseLocation(value, where, error)) return error;
  if (!where.Secrets().empty())
    return site::ValueRefusal("register.location", "postgresql://u:p@h");
  return {};
}

// Empty values must be skipped: WithoutSecrets would match an empty string without ever moving
// forward and never end.
std::vector<std::string> Location::Secrets() const {
  std::vector<std::string> secrets;
  if (!Password.empty()) secrets.push_back(Password);
  for (const auto& [key, value] : Options)
    if (IsSecretParameter(key) && !value.empty()) secrets.push_back(value);
  return secrets;
}

std::string WithoutSecrets(std::string text, const Location& where) {
  // Bytes from 0x80 up count as word characters, so that UTF-8 letters beyond ASCII are seen as
  // part of a word.
  const auto word = [](unsigned char c) { return std::isalnum(c) || c >= 0x80 || c == '_'; };
  for (const std::string& secret : where.Secrets()) {
    // Only where it stands as a word of its own: a password "SQL" leaves "PostgreSQL" be.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      const size_t end = at + secret.size();
      // A neighbour matters only where the secret's own edge is a word character: the secret "p!"
      // is masked in "p!x", but not in "ap!".
      const bool alone = (at == 0 || !word(static_cast<unsigned char>(secret.front())) ||
                          !word(static_cast<unsigned char>(text[at - 1]))) &&
                         (end == text.size() || !word(static_cast<unsigned char>(secret.back())) ||
                          !word(static_cast<unsigned char>(text[end])));
      if (!alone) {
        at = end;
        continue;
      }
      text.replace(at, secret.size(), "***");
      // Steps over the asterisks, so a secret made of '*' is not found again in its own mask.
      at += 3;
    }
  }
  // A connection string or URI quoted back by a driver: its secret parameters go whatever
  // their value, known to this desk or not.
  for (const char* key : {"password=", "sslpassword="}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      // Skips the "password=" inside "sslpassword=", which the second key handles.
      if (at > 0 && word(static_cast<unsigned char>(text[at - 1]))) {
        at += 1;
        continue;
      }
      const size_t from = at + std::strlen(key);
      size_t end = from;
      // A quoted value runs through its closing quote, or to the end of the text without one:
      // "password='a b' host=h" becomes "password=*** host=h". An unquoted value stops at a blank,
      // '&', quote or line end.
      const char quote = from < text.size() && text[from] == '\'' ? '\'' : 0;
      if (quote) {
        end = text.find(quote, from + 1);
        end = end == std::string::npos ? text.size() : end + 1;
      } else {
        end = text.find_first_of(" &\t\r\n\"'", from);
        if (end == std::string::npos) end = text.size();
      }
      text.replace(from, end - from, "***");
      at = from + 3;
    }
  }
  return text;
}

}  // namespace tarvik::journal
