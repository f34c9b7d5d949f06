#pragma once
// The register's SQLite file names the operators, the stations and the card numbers: a new
// one is made private to its user (0600, in folders made 0700) before SQLite opens it, and
// SQLite gives its -wal and -shm files the same rights. An existing file that others may
// read is narrowed to owner and group when this user owns it; group rights are left alone,
// since a register may be shared by a group on purpose.
#include <string>

namespace tarvik::journal {

// POSIX only. Makes the folders up to `path` and the empty file, or narrows an existing one. Empty
// when the folder is there, the error otherwise; the file's own troubles are left to
// SQLite, which names them when it opens it.
std::string PrepareRegisterFile(const std::string& path);

}  // namespace tarvik::journal
