#pragma once
// The register's SQLite file names the operators, the stations and the card numbers. A new
// one is made private to its user (0600, in folders made 0700) before SQLite opens it, and
// SQLite gives its -wal and -shm files the same rights. In a folder that a group shares (one
// the group may write, with the set-group-ID bit, as the package makes /var/lib/tarvik) the
// file is made 0660 instead, and the folder's group is inherited by it and by the -wal and
// -shm that any member's program makes: every member may go on writing all three. An
// existing file that others may read is narrowed to owner and group when this user owns it,
// and in a shared folder opened to the group; group rights are otherwise left alone, since a
// register may be shared by a group on purpose.
//
// An account that may not write the file (or its -wal and -shm) is refused here, before
// SQLite opens anything: SQLite would open such a file read-only and make the -wal and -shm
// with this account as their owner, which would then lock out everyone else.
#include <string>

namespace tarvik::journal {

// POSIX only. Makes the folders up to `path` and the empty file, narrows or opens an
// existing one as above, and checks that this account may write the register. Empty when
// SQLite may go on; the error otherwise, naming the account and the group it needs.
std::string PrepareRegisterFile(const std::string& path);

}  // namespace tarvik::journal
