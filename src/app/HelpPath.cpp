/*
 * Chooses between two candidate help files by asking the file system on each call, with paths
 * taken in and handed back as UTF-8.
 */
#include "app/HelpPath.h"

#include <filesystem>
#include <system_error>

namespace tarvik::app {
namespace {

std::filesystem::path FromUtf8(const std::string& text) {
  // A path built from char8_t is read as UTF-8; from plain char, Windows would use the active code
  // page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string HelpFilePath(const std::string& programDir) {
  const std::filesystem::path dir = FromUtf8(programDir);
  const std::filesystem::path own = dir / "HELP.rtf";
  const std::filesystem::path installed = dir / FromUtf8(TARVIK_DATA_FROM_BIN) / "HELP.rtf";
  std::error_code ec;
  // The error_code overloads don't throw: a failed check counts as absent, so the own path is
  // still returned.
  if (!std::filesystem::exists(own, ec) && std::filesystem::is_regular_file(installed, ec))
    return ToUtf8(installed.lexically_normal());
  return ToUtf8(own);
}

}  // namespace tarvik::app
