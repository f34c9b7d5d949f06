/*
 * Turns card image files into memory bytes and back. Loading reads the whole file, and its length
 * decides between a raw dump and hex text; saving decides by the path's extension. Either way
 * memory is 1024 or 4096 bytes, that is 64 or 256 blocks of 16. The loading functions set `memory`
 * only once the whole image is accepted, so a failure leaves the caller's bytes alone.
 */
#include "sim/CardImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tarvik::sim {
namespace {

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseText(const std::vector<uint8_t>& content, std::vector<uint8_t>& memory,
               std::string& error) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  int line = 0;
  while (pos < content.size()) {
    ++line;
    size_t end = pos;
    while (end < content.size() && content[end] != '\n') ++end;
    size_t stop = end;
    // The CR is dropped only at the end of a line; anywhere else it counts as a character and
    // fails as a non-hex digit.
    if (stop > pos && content[stop - 1] == '\r') --stop;  // CRLF
    const size_t length = stop - pos;
    // 32 digits make one block of 16 bytes. Blank lines are refused too, so a second newline at
    // the end of the file is an error.
    if (length != 32) {
      error = "line " + std::to_string(line) + ": expected 32 hex digits, found " +
              (length == 0 ? std::string("an empty line") : std::to_string(length) + " characters");
      return false;
    }
    for (size_t i = 0; i < 32; i += 2) {
      const int hi = HexValue(content[pos + i]), lo = HexValue(content[pos + i + 1]);
      if (hi < 0 || lo < 0) {
        // Columns count from 1: with `i` at 30, a bad high digit is reported at column 31 and a
        // bad low one at 32.
        error = "line " + std::to_string(line) + ": not a hex digit at column " +
                std::to_string(i + (hi < 0 ? 1 : 2));
        return false;
      }
      out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    // Checked after each line, so an oversized file is refused at block 257 rather than collected
    // to its end.
    if (out.size() > 4096) {
      error = "line " + std::to_string(line) + ": more than 256 blocks";
      return false;
    }
    pos = end < content.size() ? end + 1 : end;  // one trailing newline is fine
  }
  if (out.size() != 1024 && out.size() != 4096) {
    error = "expected 64 or 256 blocks, found " + std::to_string(out.size() / 16);
    return false;
  }
  memory = std::move(out);
  return true;
}

}  // namespace

bool ParseCardImage(const std::vector<uint8_t>& content, std::vector<uint8_t>& memory,
                    std::string& error) {
  if (content.empty()) {
    error = "the image is empty";
    return false;
  }
  // A text image of a whole card is never 1024 or 4096 bytes long (64 lines of 33).
  if (content.size() == 1024 || content.size() == 4096) {
    memory = content;
    return true;
  }
  // A raw dump of a wrong length also lands here and is refused with a text error.
  return ParseText(content, memory, error);
}

bool LoadCardImage(const std::string& path, std::vector<uint8_t>& memory, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": read failed";
    return false;
  }
  std::string why;
  if (!ParseCardImage(content, memory, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

bool SaveCardImage(const std::string& path, const std::vector<uint8_t>& memory,
                   std::string& error) {
  if (memory.size() != 1024 && memory.size() != 4096) {
    error = "a card image has 1024 or 4096 bytes, not " + std::to_string(memory.size());
    return false;
  }
  std::string data;
  // The comparison is case-sensitive: a path ending in ".EML" is saved raw.
  const bool text = path.size() >= 4 && path.compare(path.size() - 4, 4, ".eml") == 0;
  if (text) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < memory.size(); ++i) {
      data += digits[memory[i] >> 4];
      data += digits[memory[i] & 0x0F];
      // Breaks the line after each 16 bytes, so 1024 bytes become 64 lines of 33 characters, 2112
      // in all, which ParseText reads back.
      if (i % 16 == 15) data += '\n';
    }
  } else {
    data.assign(memory.begin(), memory.end());
  }

  // The temporary file lies beside the target because rename replaces a file in one step only
  // within a filesystem. mkstemp writes the chosen name into `temp`, which the later unlink and
  // rename calls use.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // write may take only part of the data, so the loop goes on from `done`; a call interrupted by a
  // signal is repeated.
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp makes the file private; keep the mode of the image it replaces.
  struct stat old {};
  // The mask drops the file type bits from `st_mode`; a new image gets 0644.
  fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file. Both results are taken before the test, so the descriptor is closed even when
  // fsync fails.
  const int synced = fsync(fd);
  const int closed = close(fd);
  if (synced != 0 || closed != 0) {
    error = path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace tarvik::sim
