#pragma once
// The installation keys file: the programming key and the D key, the two secrets with which
// cards that reprogram readers are made, and the system key that locks every work card, so
// that it need not stand on a command line. Read at start-up, written by `tarvik keys set`.
//
// Format: UTF-8 text, one `name = value` a line, names `programming`, `d` and `system`, and
// `system.PROFILE` for a profile's own system key (a profile without one uses `system`);
// values six bytes as ParseKeyText reads them. Blank lines and lines starting with '#' are
// comments.
//
// No key ever appears in a message: the messages name the key and the line, never the value.
//
// The code is split by idea: KeysText.cpp (the text format and the rules for a key),
// KeysFileAccess.cpp (finding, opening and checking the file), KeysFileWrite.cpp (the atomic
// rewrite) and KeyFingerprint.cpp (the fingerprint hash).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ReaderConfig.h"

namespace tarvik {

enum class InstallationKey { Programming, D, System };

// "programming" / "d" / "system", as the file and `tarvik keys set` spell them.
const char* KeyFileName(InstallationKey which);
// The key of that name (any case); false for any other name.
bool KeyOfFileName(std::string_view name, InstallationKey& which);
// "Ключ программирования" / "Ключ D" / "Системный ключ", for messages.
const char* KeyTitle(InstallationKey which);
// The one line that tells the operator a key is not set and how to set it.
std::string KeyNotSetLine(InstallationKey which);
// A message box text, with KeyNotSetLine added as a second line when `key` is not set: a job
// that failed for want of that key says so instead of leaving the operator to guess.
std::string WithKeyHint(std::string_view text, const Key6& key, InstallationKey which);

// TARVIK_KEYS_FILE when set and not empty; else <config folder>/tarvik/keys, the config
// folder being $XDG_CONFIG_HOME or ~/.config on POSIX and %APPDATA% on Windows. Empty when
// none of these can be found.
std::string KeysFilePath();

struct KeysFileResult {
  KeysFileResult() = default;
  ~KeysFileResult();  // wipes the keys
  KeysFileResult(const KeysFileResult&) = default;
  KeysFileResult& operator=(const KeysFileResult&) = default;

  InstallationKeys Keys;            // refused and missing keys are all zero
  bool Found = false;               // the file exists
  bool ProgrammingRefused = false;  // present in the file but refused
  bool DRefused = false;
  bool SystemRefused = false;
  // The profiles' own system keys (`system.NAME`), valid ones only, in file order.
  std::vector<std::pair<std::string, Key6>> ProfileSystemKeys;
  std::vector<std::string> Problems;  // one operator-readable message per refusal

  bool Refused(InstallationKey which) const;
};

// The keys a job with the profile `profile` uses (none: empty): the profile's own system key
// when the file holds one, else the file's `system`.
InstallationKeys KeysForProfile(const KeysFileResult& file, std::string_view profile);
// Whether the file holds a system key of the profile's own.
bool HasProfileSystemKey(const KeysFileResult& file, std::string_view profile);

// The key `which` of a set of installation keys.
Key6& KeyOf(InstallationKeys& keys, InstallationKey which);
const Key6& KeyOf(const InstallationKeys& keys, InstallationKey which);

// Parses the text of a keys file and validates the keys (no file-system access).
KeysFileResult ParseKeysText(std::string_view text);

// Reads and validates the file at `path`. A missing file is not a problem: the keys are
// then simply not set. On POSIX the file is refused whole, with a message, when group or
// others may access it, when it belongs to another user (root excepted, as ssh does), or
// when it is not a regular file (a FIFO there would otherwise hang every program). On
// Windows likewise when its DACL lets in anyone but its owner, SYSTEM and the
// Administrators, or when another user owns it. A link is followed to its target.
KeysFileResult LoadKeysFile(const std::string& path);
// The same for KeysFilePath(); a message when no path can be resolved.
KeysFileResult LoadInstallationKeys();

// What a key text must be, for the messages that refuse one (no example digits: a message
// about a keys file line must not look like its key).
inline constexpr const char* KeyTextWanted =
    "должен иметь длину 6 байт: 6 байт по две шестнадцатеричные цифры";
// One key text, the one grammar of every key the operator gives (the keys file, `tarvik keys
// set`, --key, the key box of a job that writes): six bytes in hex, each of two digits, or
// each of one digit ("1.2.3.4.5.6"), pairs run together or separated by space, tab, line
// ends, '.', ':', '-' or ','; after the six bytes only separators and a "//" comment (as
// the key box's list items have). False with a message (which never repeats the text)
// otherwise.
bool ParseKeyText(std::string_view text, Key6& key, std::string& error);

// Why a well-formed key may not serve as the programming or D key `which`, given the other
// of the two (all zero: none); empty when it may.
std::string KeyRefusal(InstallationKey which, const Key6& key, const Key6& other);
// Why a well-formed key may not be stored as the system key, given the programming and D
// keys (all zero: not set); empty when it may. A system key that opened programming or D
// cards would let work-card jobs write over them.
std::string SystemKeyRefusal(const Key6& key, const InstallationKeys& installation);

// Sets one key in the file at `path`, keeping every other line as it was. The key is
// validated first (against the other keys too, when the file holds valid ones). The file is
// written to a temporary file with owner-only permissions, synced and renamed over the old
// one, and the folder is synced; the folder is created (owner-only) when needed. A link at
// `path` is written through: its target gets the new text. SIGINT or SIGTERM during the
// write remove the temporary file. False with a message, file untouched.
// With `profile`, the key is the profile's own system key (`which` must be System).
bool SetKeyInFile(const std::string& path, InstallationKey which, const Key6& key,
                  std::string& error, std::string_view profile = {});

// A short fingerprint that tells two keys apart without revealing either: the first four
// hexadecimal digits of SHA-256 over a fixed label and the key.
std::string KeyFingerprint(const Key6& key);

// SHA-256 of a byte string (the fingerprint's hash, exposed for its known-answer tests).
void Sha256(const uint8_t* data, size_t length, uint8_t digest[32]);

}  // namespace tarvik
