#pragma once
// Files and environment for tests that run on Windows as well as on POSIX: a temporary
// folder of the test's own, a file read whole, and environment variables set and removed.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tarvik::test {

// The whole of a file; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A variable of the test's own environment; empty when it is not set.
inline std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Sets or removes a variable of the test's own environment, as the programs read it. UTF-8
// text; on Windows it is kept as UTF-16, as the system keeps it (the ANSI _putenv would
// lose what its code page lacks).
inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _wputenv_s(std::filesystem::u8path(name).wstring().c_str(),
             std::filesystem::u8path(value).wstring().c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnv(const std::string& name) {
#ifdef _WIN32
  _putenv((name + "=").c_str());
#else
  unsetenv(name.c_str());
#endif
}

// A directory under the system's temporary folder, open to its owner only, removed with
// everything in it. Paths are UTF-8 with the system's separator, as the programs show them.
class TempDir {
 public:
  TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::mt19937 pick(
        std::random_device{}() ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100 && path_.empty() && !ec; ++attempt) {
      std::string name = "tarvik-ports-";
      for (int i = 0; i < 6; ++i) name += Letters[pick() % (sizeof Letters - 1)];
      const fs::path dir = base / name;
      // Made here and now, or taken by someone else: then another name.
      if (fs::create_directory(dir, ec)) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        const std::u8string text = dir.u8string();
        path_.assign(text.begin(), text.end());
      }
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty())
      std::filesystem::remove_all(std::filesystem::path(std::u8string(path_.begin(), path_.end())),
                                  ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // `name` (a relative path, '/' between its parts) inside the directory.
  std::string operator/(std::string name) const {
#ifdef _WIN32
    for (char& c : name)
      if (c == '/') c = '\\';
    return path_ + "\\" + name;
#else
    return path_ + "/" + name;
#endif
  }

 private:
  std::string path_;
};

}  // namespace tarvik::test
