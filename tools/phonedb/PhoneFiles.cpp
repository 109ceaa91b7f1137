/*
 * Sets and checks the permissions of the files that can expose a phone database's contents or a
 * connection's password. Both public operations on a database first ask the connection for its
 * SQLite file; an empty answer means there is no database file to handle. Setting the mode changes
 * that file and the logs present beside it, while the check changes nothing and also looks at the
 * ODBC set-up files.
 */
#include "PhoneFiles.h"

#include "PhoneDb.h"

#include <afx/db/CDatabase.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ModeText(mode_t mode)
{
    // The mask drops the file type bits that stat puts in st_mode, so 0100640 prints as 0640. Four
    // octal digits and the terminator fit in the buffer.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The main database file of an SQLite connection; empty for a database in
// memory or a server.
std::string SqliteFile(CDatabase& db)
{
    if (db.GetEngine() != CDatabase::engineSQLite)
        return std::string();
    const auto rows = QueryTexts(db, "SELECT file FROM pragma_database_list WHERE name = 'main'", 1);
    return rows.empty() ? std::string() : rows[0][0];
}

// The file and the logs beside it that exist now.
std::vector<std::string> DatabaseFiles(const std::string& strFile)
{
    std::vector<std::string> files;
    // The empty suffix stands for the database file itself. The logs come and go with SQLite's
    // journal mode and open connections, so a failed stat just leaves the path out.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat st {};
        const std::string path = strFile + suffix;
        if (stat(path.c_str(), &st) == 0)
            files.push_back(path);
    }
    return files;
}

// Whether an ODBC set-up file holds a password attribute with a value.
bool HoldsPassword(const std::string& path)
{
    std::ifstream in(path);
    // Matches only at the start of a line, in any case, and needs a character after the equals
    // sign: "PWD = x" counts, "Password =" and "; pwd=x" do not.
    static const std::regex password(R"(^\s*(pwd|password)\s*=\s*\S)", std::regex::icase);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, password))
            return true;
    return false;
}

// Candidate paths only, which need not exist; the caller's stat passes over those that don't.
// ODBCSYSINI replaces the /etc directory, while ODBCINI and the home file are added to the list.
std::vector<std::string> OdbcSetupFiles()
{
    std::vector<std::string> files;
    if (const char* ini = std::getenv("ODBCINI"))
        files.emplace_back(ini);
    if (const char* dir = std::getenv("ODBCSYSINI"))
        files.push_back(std::string(dir) + "/odbc.ini");
    else
        files.emplace_back("/etc/odbc.ini");
    if (const char* home = std::getenv("HOME"))
        files.push_back(std::string(home) + "/.odbc.ini");
    return files;
}

}  // namespace

std::optional<gid_t> FindGroup(const std::string& strName)
{
    if (strName.empty())
        return std::nullopt;
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* pFound = nullptr;
    // An unknown name is not an error for getgrnam_r: it returns 0 and leaves pFound null, so both
    // are tested. The entry's strings point into buffer, so only the numeric id leaves this
    // function.
    if (getgrnam_r(strName.c_str(), &entry, buffer.data(), buffer.size(), &pFound) != 0 || !pFound)
        return std::nullopt;
    return pFound->gr_gid;
}

void KeepDatabaseFilesPrivate(CDatabase& db, const std::optional<std::string>& group, std::ostream& out)
{
    const std::string file = SqliteFile(db);
    if (file.empty())
        return;
    std::optional<gid_t> gid;
    // The group is looked up before any file is touched, so a mistyped name is refused with owners
    // and modes as they were.
    if (group) {
        gid = FindGroup(*group);
        if (!gid)
            throw CPhoneDbRefusal("--group: there is no group " + *group);
    }
    const mode_t mode = gid ? 0660 : 0600;
    for (const std::string& path : DatabaseFiles(file)) {
        // The group changes before the mode: the other way round, 0660 would briefly open the file
        // to its previous group. A uid of -1 leaves the owner as it is.
        if (gid && chown(path.c_str(), static_cast<uid_t>(-1), *gid) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot give " + path + " to group " + *group);
        if (chmod(path.c_str(), mode) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot set the mode of " + path);
    }
    out << "database file " << file << ": " << (gid ? "owner and group " + *group : std::string("owner only"))
        << " (mode " << ModeText(mode) << ")\n";
}

std::vector<std::string> FilesOthersCanRead(CDatabase& db)
{
    std::vector<std::string> problems;
    const std::string file = SqliteFile(db);
    if (!file.empty())
        for (const std::string& path : DatabaseFiles(file)) {
            struct stat st {};
            // Only the read bit for others counts here: 0644 is reported, 0660 is not.
            if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IROTH))
                problems.push_back("database file " + path + " can be read by other users (mode " +
                                   ModeText(st.st_mode) + "): chmod o-rwx " + path);
        }
    for (const std::string& path : OdbcSetupFiles()) {
        struct stat st {};
        // The contents are looked at last, so only a regular file that others can read is opened;
        // opening a pipe here could block.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IROTH) && HoldsPassword(path))
            problems.push_back("ODBC set-up " + path + " holds a password and can be read by other users (mode " +
                               ModeText(st.st_mode) + "): chmod o-rwx " + path);
    }
    return problems;
}
