// The files behind a phone database: an SQLite file and the logs SQLite keeps
// beside it (-wal, -shm) hold the operators' hashes and the queue's texts,
// and an ODBC set-up may hold a connection's password. None of them is for
// other users to read.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

class CDatabase;

// The group's id; nothing when there is no such group.
std::optional<gid_t> FindGroup(const std::string& strName);

// After init on SQLite: the database file and its -wal and -shm readable and
// writable by the owner only (0600), or also by the group (0660, group
// strGroup) for desks that share the file. Nothing for a server's database.
// Says what it set.
void KeepDatabaseFilesPrivate(CDatabase& db, const std::optional<std::string>& group, std::ostream& out);

// The files that others can read although they should not: the database
// file and its logs (SQLite), and the ODBC set-up files (odbc.ini) that hold
// a password. One line per file, naming it, its mode and how to close it.
std::vector<std::string> FilesOthersCanRead(CDatabase& db);
