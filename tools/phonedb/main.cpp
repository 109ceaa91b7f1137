// phonedb: sets up a phone database, brings an older one to the current
// tables, loads a hotel's rooms and grades, checks a database, keeps the
// operators' pass words and lists the command queue and the charges.
//
//   phonedb init      --connect CONN [--sample] [--desk-role NAME] [--controller-role NAME] [--group NAME]
//   phonedb upgrade   --connect CONN [--desk-role NAME] [--controller-role NAME]
//   phonedb passwd    --connect CONN [--remove] NAME
//   phonedb operators --connect CONN
//   phonedb rows      --connect CONN [--audit | --archive] [--header] [--format tsv|csv|table] [--since SERIAL]
//   phonedb charges   --connect CONN [--header] [--format tsv|csv|table] [--since NUMBER]
//   phonedb status    --connect CONN
//   phonedb archive   --connect CONN --before DATE
//   phonedb import    --connect CONN rooms|grades FILE [rooms|grades FILE] [--replace]
//                     [--encoding NAME] [--delimiter C] [--ignore-columns]
//   phonedb check     --connect CONN
//   phonedb --version
//
// The connection is --connect CONN, --connect-file FILE or the environment
// variable TOLVANE_CONNECT, in that order of precedence.
//
// Exit status: 0 done, 1 refused or failed in the database, 2 a usage
// mistake or no connection.
#include "ConnectOptions.h"
#include "ConnectSource.h"
#include "CoreDumps.h"
#include "OptionReader.h"
#include "PassInput.h"
#include "PhoneArchive.h"
#include "PhoneCheck.h"
#include "PhoneDb.h"
#include "PhoneImport.h"
#include "PhoneInit.h"
#include "PhoneOperators.h"
#include "PhoneRoles.h"
#include "PhoneRows.h"
#include "PhoneStatus.h"
#include "PhoneFiles.h"

#include "TolvaneVersion.h"

#include <afx/core/CString.h>
#include <afx/core/CodePage.h>
#include <afx/core/PassHash.h>
#include <afx/db/CConnectSecrets.h>
#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The status command does not use these two: it returns its CStatusLevel as the exit status, so 1
// and 2 mean there what the usage text says about links and alerts.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;

// First of the three pieces --help prints. The commands named here have to agree with the list in
// ParseCommandLine and the branches in Run; nothing checks that.
const char kUsage[] =
    "usage: phonedb init      --connect CONN [--sample] [--desk-role NAME] [--controller-role NAME]\n"
    "                         [--group NAME]\n"
    "       phonedb upgrade   --connect CONN [--desk-role NAME] [--controller-role NAME]\n"
    "       phonedb passwd    --connect CONN [--remove] NAME\n"
    "       phonedb operators --connect CONN\n"
    "       phonedb rows      --connect CONN [--audit | --archive] [--header] [--format tsv|csv|table]\n"
    "                         [--since SERIAL]\n"
    "       phonedb charges   --connect CONN [--header] [--format tsv|csv|table] [--since NUMBER]\n"
    "       phonedb status    --connect CONN\n"
    "       phonedb archive   --connect CONN --before DATE\n"
    "       phonedb import    --connect CONN rooms|grades FILE [rooms|grades FILE] [--replace]\n"
    "                         [--encoding NAME] [--delimiter C] [--ignore-columns]\n"
    "       phonedb check     --connect CONN\n"
    "       phonedb --help | --version\n"
    "  (instead of --connect CONN: --connect-file FILE, or TOLVANE_CONNECT)\n"
    "\n"
    "  init      creates the phone tables on an empty database (SQLite, PostgreSQL or\n"
    "            MariaDB, found from the driver): phoneRoom, phoneGrade, phoneCtrl and\n"
    "            phoneOperator for the desks, phoneLink, phoneAlert, phoneCharge,\n"
    "            phoneCtrlArchive and phoneCtrlAudit beside them; --sample also loads\n"
    "            a small sample hotel. Refused, changing nothing, when any of the\n"
    "            tables exists. --desk-role NAME (PostgreSQL, MariaDB) also creates the\n"
    "            role NAME for the desks, which may read the desk's tables, phoneLink\n"
    "            and phoneAlert, add queued rows to phoneCtrl and acknowledge alerts;\n"
    "            --controller-role NAME the role for phonectl, which may move the\n"
    "            queue's rows, update the rooms' status and write links, alerts and\n"
    "            charges. A new SQLite file (and its -wal and -shm) can be read and\n"
    "            written by its owner only, or also by the group NAME with --group.\n"
    "  upgrade   brings a database made by an earlier version to the current tables:\n"
    "            creates those missing and renews the queue's triggers; changes\n"
    "            nothing when it is current. --desk-role and --controller-role give\n"
    "            an existing role (or a new one) the current rights.\n"
    "  passwd    sets operator NAME's pass word: one line read from standard input,\n"
    "            or, on a terminal, asked twice without echo. Stored as an argon2id\n"
    "            hash. --remove removes operator NAME instead.\n"
    "  operators lists the operators, each with \"usable\" or why its stored hash can\n"
    "            accept no pass word; no hash is shown.\n"
    "  rows      prints the phoneCtrl rows in serialNo order, one per line, the columns\n"
    "            serialNo maincode command process newStatus toMaincode comment operator\n"
    "            reserve1 reserve2 separated by tabs; NULL as empty; a tab, line end or\n"
    "            backslash inside a text as \\t, \\n, \\r or \\\\. --header first prints\n"
    "            the column names; --format csv writes CSV (RFC 4180), --format table\n"
    "            aligned columns with the command's name; --since SERIAL only the rows\n"
    "            after row SERIAL. --audit adds the database login that inserted each\n"
    "            row and when (dbLogin, insertedAt); --archive lists phoneCtrlArchive.\n"
    "  charges   prints the postings from the exchange (phoneCharge) in chargeNo order,\n"
    "            in the formats of rows; --since NUMBER only those after chargeNo NUMBER.\n"
    "  status    the controllers' links, the rows waiting in the queue and the open\n"
    "            alerts; exits 0 when all is well, 1 with alerts nobody acknowledged,\n"
    "            2 when a link is down, a heartbeat is older than 30 s or no\n"
    "            controller has reported.\n"
    "  archive   moves the finished rows (sent, confirmed, failed) whose last change\n"
    "            (reserve2) is before DATE (UTC: 2026-12-01, 2026-12-01 06:00 or\n"
    "            2026-12-01T06:00:00Z) into phoneCtrlArchive, in batches; never a\n"
    "            queued row. Safe while desks and controllers run.\n"
    "  import    loads phoneRoom (rooms) or phoneGrade (grades) from a CSV file\n"
    "            whose first line names the columns; both in one run, grades first;\n"
    "            all rows or none. --replace updates extensions (grades) that are\n"
    "            there already, which are otherwise refused. --encoding NAME reads a\n"
    "            file that is not UTF-8 (GB18030, GBK, ...); --delimiter C separates\n"
    "            fields by C (';', tab, ...) instead of commas; --ignore-columns\n"
    "            leaves out columns the table does not have instead of refusing.\n"
    "  check     tells what is right and wrong with the database: the driver, the\n"
    "            tables and their columns, row counts, operators, the extension index,\n"
    "            and a database file or ODBC set-up holding a password that other\n"
    "            users can read; exits 0 only when all is right.\n"
    "\n";
// After the connection options' lines (kConnectOptionsHelp).
const char kUsageEnd[] = "\n"
                         "exit status: 0 done, 1 refused or failed in the database, 2 usage mistake or no connection\n";

// Filled by ParseCommandLine and then used by Run. An optional keeps "not given" apart from "given
// but empty", which the checks on a value rely on; a plain flag needs no such difference.
struct CCommandLine {
    CString strCommand;
    std::optional<std::string> connect;      // --connect
    std::optional<std::string> connectFile;  // --connect-file
    // Still empty after parsing. Run fills it, and main reads it again to mask passwords in an
    // error that Run let through.
    CString strConnect;                      // the one taken, by precedence
    bool bSample = false;
    bool bHelp = false;
    bool bHeader = false;
    bool bReplace = false;
    bool bIgnoreColumns = false;
    std::optional<std::string> encoding;
    std::optional<std::string> delimiter;
    // Takes the checked forms of delimiter, encoding and bIgnoreColumns; bReplace is passed to
    // ImportFiles on its own.
    CImportOptions import;
    std::optional<std::string> format;
    std::optional<std::string> since;
    std::optional<std::string> deskRole;
    std::optional<std::string> controllerRole;
    std::optional<std::string> group;
    std::optional<std::string> before;
    bool bRemove = false;
    bool bAudit = false;
    bool bArchive = false;
    std::vector<CString> operands;
    // Shared by rows and charges: the format, the header line and the number to start after.
    CRowsOptions rows;
};

// Whether an option belongs to the command; says which command it belongs to if not.
void RequireCommand(bool bGiven, const char* option, const CString& strCommand, const char* command)
{
    // "phonedb status --sample" ends here with "--sample belongs to init". For an option several
    // commands take, the caller makes bGiven false when one of them is running, and command only
    // supplies the name for the message.
    if (bGiven && strCommand != command)
        throw CUsageError(std::string(option) + " belongs to " + command);
}

// Turns the arguments into a CCommandLine or throws CUsageError. It goes from the options to the
// command, then to which options fit it, the number of operands and last the values, so later
// checks may count on earlier ones. The database is not touched: a mistake found here has changed
// nothing.
CCommandLine ParseCommandLine(int argc, char** argv)
{
    CCommandLine cl;
    COptionReader reader;
    CConnectOptions connection;
    connection.AddTo(reader);
    reader.AddValue("--format", cl.format);
    reader.AddValue("--since", cl.since, "a row's serial number");
    reader.AddValue("--desk-role", cl.deskRole, "a role name");
    reader.AddValue("--controller-role", cl.controllerRole, "a role name");
    reader.AddValue("--group", cl.group, "a group name");
    reader.AddValue("--before", cl.before, "a date");
    reader.AddValue("--encoding", cl.encoding, "an encoding");
    reader.AddValue("--delimiter", cl.delimiter, "a delimiter");
    reader.AddFlag("--help", cl.bHelp);
    reader.AddFlag("-h", cl.bHelp);
    reader.AddFlag("--sample", cl.bSample);
    reader.AddFlag("--header", cl.bHeader);
    reader.AddFlag("--replace", cl.bReplace);
    reader.AddFlag("--ignore-columns", cl.bIgnoreColumns);
    reader.AddFlag("--remove", cl.bRemove);
    reader.AddFlag("--audit", cl.bAudit);
    reader.AddFlag("--archive", cl.bArchive);
    // The first operand is the command, the others are its arguments in the order typed. Read also
    // fills the members registered above, so none of them may be looked at before this loop.
    for (const std::string& operand : reader.Read(argc, argv)) {
        if (cl.strCommand.IsEmpty())
            cl.strCommand = operand;
        else
            cl.operands.emplace_back(operand);
    }
    cl.connect = connection.connect;
    cl.connectFile = connection.connectFile;
    // Help leaves before the checks, so it needs neither a command nor a connection.
    if (cl.bHelp)
        return cl;
    if (cl.strCommand.IsEmpty())
        throw CUsageError("no command given");
    // Run ends in a plain else that runs check for what its other branches do not take. A name
    // added here without a branch of its own there would therefore run check.
    const std::vector<CString> commands = {"init",    "upgrade", "passwd",  "operators", "rows",
                                           "charges", "status",  "archive", "import",    "check"};
    bool bKnown = false;
    for (const CString& c : commands)
        bKnown = bKnown || cl.strCommand == c;
    if (!bKnown)
        throw CUsageError("unknown command " + cl.strCommand.str());

    RequireCommand(cl.bSample, "--sample", cl.strCommand, "init");
    // Both init and upgrade take the role options, so bGiven is made false for them. For "rows
    // --desk-role x" it is true and the message names init.
    const bool bRoles = cl.strCommand == "init" || cl.strCommand == "upgrade";
    RequireCommand(cl.deskRole.has_value() && !bRoles, "--desk-role", cl.strCommand, "init");
    RequireCommand(cl.controllerRole.has_value() && !bRoles, "--controller-role", cl.strCommand, "init");
    // The same device for the options that rows and charges share.
    const bool bListing = cl.strCommand == "rows" || cl.strCommand == "charges";
    RequireCommand(cl.bHeader && !bListing, "--header", cl.strCommand, "rows");
    RequireCommand(cl.format.has_value() && !bListing, "--format", cl.strCommand, "rows");
    RequireCommand(cl.since.has_value() && !bListing, "--since", cl.strCommand, "rows");
    RequireCommand(cl.bAudit, "--audit", cl.strCommand, "rows");
    RequireCommand(cl.bArchive, "--archive", cl.strCommand, "rows");
    RequireCommand(cl.bReplace, "--replace", cl.strCommand, "import");
    RequireCommand(cl.bIgnoreColumns, "--ignore-columns", cl.strCommand, "import");
    RequireCommand(cl.encoding.has_value(), "--encoding", cl.strCommand, "import");
    RequireCommand(cl.delimiter.has_value(), "--delimiter", cl.strCommand, "import");
    RequireCommand(cl.bRemove, "--remove", cl.strCommand, "passwd");
    RequireCommand(cl.group.has_value(), "--group", cl.strCommand, "init");
    RequireCommand(cl.before.has_value(), "--before", cl.strCommand, "archive");
    if (cl.strCommand == "archive") {
        if (!cl.before)
            throw CUsageError("archive needs --before DATE");
        // An empty result means the text could not be read as a date. Run calls ArchiveCutoff
        // again on the same text and relies on this check having passed.
        if (ArchiveCutoff(*cl.before).empty())
            throw CUsageError("--before needs a date and time in UTC (2026-12-01, 2026-12-01 06:00 or "
                              "2026-12-01T06:00:00Z), not " +
                              *cl.before);
    }
    // Looked up before anything is opened, so a misspelt group is refused before init can make a
    // database file.
    if (cl.group && !FindGroup(*cl.group))
        throw CUsageError("--group: there is no group " + *cl.group);
    // Run picks one source for the listing, so its order of testing the two flags has no effect.
    if (cl.bAudit && cl.bArchive)
        throw CUsageError("--audit and --archive exclude each other");
    if (cl.deskRole && cl.controllerRole && *cl.deskRole == *cl.controllerRole)
        throw CUsageError("the desk role and the controller role need different names");

    // Commands other than passwd and import take no operands, so any extra word after them is
    // refused below.
    size_t nOperands = 0;
    if (cl.strCommand == "passwd")
        nOperands = 1;
    else if (cl.strCommand == "import")
        nOperands = 2;
    // Too few operands are refused first, which lets the code below read operands[0] for passwd
    // and operands[0] and [1] for import.
    if (cl.operands.size() < nOperands) {
        if (cl.strCommand == "passwd")
            throw CUsageError("passwd needs the operator's NAME");
        throw CUsageError("import needs what to load (rooms or grades) and the FILE");
    }
    // import takes a second pair: the grades and the rooms in one run.
    if (cl.strCommand == "import" && cl.operands.size() == 4)
        nOperands = 4;
    // With "import rooms a.csv grades" there are 3 operands and nOperands is still 2, so the
    // message names operands[2], "grades". From here on import has exactly 2 or 4 operands, whole
    // pairs.
    if (cl.operands.size() > nOperands)
        throw CUsageError("unexpected argument " + cl.operands[nOperands].str());
    if (cl.strCommand == "passwd") {
        const CString& name = cl.operands[0];
        if (name.IsEmpty() || name.GetLength() > 255)
            throw CUsageError("an operator's NAME has 1 to 255 characters");
        // The desk's operator field gives UTF-8 text: a name it could never
        // type would make an operator no one can sign as.
        if (!AfxIsUtf8(name.str()) || name.str().find('\0') != std::string::npos)
            throw CUsageError("an operator's NAME must be UTF-8 text without zero bytes");
    }
    if (cl.strCommand == "import") {
        // Even positions hold the kind of table and odd ones its file, hence the step of 2: in
        // "rooms a.csv grades b.csv" positions 0 and 2 are checked.
        for (size_t i = 0; i < cl.operands.size(); i += 2)
            if (cl.operands[i] != "rooms" && cl.operands[i] != "grades")
                throw CUsageError("import loads rooms or grades, not " + cl.operands[i].str());
        // Two files for the same table are refused; since the loop above lets only two names
        // through, four operands now mean one file of each.
        if (cl.operands.size() == 4 && cl.operands[0] == cl.operands[2])
            throw CUsageError("import loads one file of " + cl.operands[0].str() + " at a time");
        // The call both checks the text and stores the character in cl.import. Without --delimiter
        // it does not run, and the default of CImportOptions stays.
        if (cl.delimiter && !ParseImportDelimiter(*cl.delimiter, cl.import.cDelimiter))
            throw CUsageError("--delimiter is one character such as ';' or '|', or tab, not " + *cl.delimiter);
        if (cl.encoding && !IsKnownImportEncoding(*cl.encoding))
            throw CUsageError("--encoding " + *cl.encoding + " is not an encoding iconv knows (iconv -l lists them)");
        cl.import.strEncoding = cl.encoding.value_or(std::string());
        cl.import.bIgnoreColumns = cl.bIgnoreColumns;
    }
    if (cl.deskRole && !IsValidRoleName(*cl.deskRole))
        throw CUsageError("a desk role's NAME has 1 to 63 small letters, digits and underscores and starts with a letter");
    if (cl.controllerRole && !IsValidRoleName(*cl.controllerRole))
        throw CUsageError(
            "a controller role's NAME has 1 to 63 small letters, digits and underscores and starts with a letter");

    // Without --format the default of CRowsOptions stays in force.
    if (cl.format) {
        if (*cl.format == "tsv")
            cl.rows.nFormat = CRowsOptions::tsv;
        else if (*cl.format == "csv")
            cl.rows.nFormat = CRowsOptions::csv;
        else if (*cl.format == "table")
            cl.rows.nFormat = CRowsOptions::table;
        else
            throw CUsageError("--format is tsv, csv or table, not " + *cl.format);
    }
    cl.rows.bHeader = cl.bHeader;
    if (cl.since) {
        const std::string& s = *cl.since;
        // strtoll sets errno on overflow but never clears it, so a value left by an earlier call
        // would make a good number look out of range.
        errno = 0;
        char* end = nullptr;
        // The digits are checked first because strtoll itself would take leading blanks, a sign,
        // or "12x" as 12. An empty text, "-5" and "12x" all become -1 here and are refused by the
        // next test.
        long long n = s.empty() || s.find_first_not_of("0123456789") != std::string::npos
                          ? -1
                          : std::strtoll(s.c_str(), &end, 10);
        // The limit is the largest signed 32-bit number: 2147483647 passes and 2147483648 does
        // not. A number too long even for long long comes back clamped with ERANGE. 0 is allowed.
        if (n < 0 || errno == ERANGE || n > 2147483647LL)
            throw CUsageError(cl.strCommand == "charges" ? "--since needs a charge's number (0 or more), not " + s
                                                         : "--since needs a row's serial number (0 or more), not " + s);
        cl.rows.nSince = n;
    }

    // Which connection, by precedence. Reading the file is left to Run, so
    // that its failure is told as a connection failure.
    if (!cl.connect && !cl.connectFile && !std::getenv(kConnectEnvironment))
        throw CUsageError(cl.strCommand.str() +
                          " needs --connect CONN, --connect-file FILE or the environment variable TOLVANE_CONNECT");
    // Only a blank --connect can be told here. A blank string from the file or the environment is
    // found by Run, which ends with the same exit status.
    if (cl.connect && CString(*cl.connect).Trimmed().IsEmpty())
        throw CUsageError(cl.strCommand.str() + " needs --connect CONN with a connection string");
    return cl;
}

// Writes an error on standard error, with the connection's passwords masked
// should they appear.
void ReportError(const CConnectSecrets& secrets, const std::string& text)
{
    // The whole message is masked before it is cut into lines, so the search for passwords sees
    // the text as the driver gave it.
    std::string message = secrets.Scrub(CString(text)).str();
    // Line ends and blanks at the end go first, or the loop below would print a last line with
    // nothing but the prefix.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    // One prefixed line per line of the message (drivers join several
    // diagnostic records with line ends).
    size_t start = 0;
    // "a\nb" prints "phonedb: a" and "phonedb: b". On the last round end is npos, and substr cuts
    // the oversized length down to what is left. An empty message still prints one line with the
    // prefix.
    for (;;) {
        size_t end = message.find('\n', start);
        std::cerr << "phonedb: " << message.substr(start, end - start) << "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// The layer refuses to connect to an SQLite database file that is missing.
bool IsMissingDatabaseFile(const CDBException& e)
{
    // SQLSTATE 08001 covers other failed connections too, so the wording has to decide. This
    // depends on the text of the layer's message; if that changes, the hint about init is no
    // longer printed, but the error itself still is.
    return e.m_strSqlState == "08001" && e.m_strError.str().find("does not exist") != std::string::npos;
}

// Carries out a parsed command and returns the exit status. The order is fixed: find the
// connection string, read a new pass word if one is needed, open the database, then run the
// command. Failures up to and including the connection return kExitUsage, except for a pass word
// that could not be read; failures of the command return kExitFailed. Exceptions not caught here
// go on to main, which is why cl comes in by reference: main needs the strConnect set below.
int Run(CCommandLine& cl)
{
    try {
        // Having no source at all turns into an empty string, which the test for blanks below
        // refuses.
        cl.strConnect = ResolveConnect(cl.connect, cl.connectFile).value_or(std::string());
    } catch (const CConnectSourceError& e) {
        // Written directly and not through ReportError, which needs the passwords of a connection
        // string that is not known yet.
        std::cerr << "phonedb: " << e.what() << "\n";
        return kExitUsage;
    }
    if (cl.strConnect.Trimmed().IsEmpty()) {
        std::cerr << "phonedb: the connection string is empty\n";
        return kExitUsage;
    }
    // Built from the string actually chosen, whichever source it came from. Every ReportError call
    // below uses it, because a driver may repeat parts of the connection string in its messages.
    const CConnectSecrets secrets(cl.strConnect.GetString());

    // The pass word is read before connecting, so a slow or failing
    // connection never leaves a typed pass word waiting in a buffer.
    CSecretString password;
    if (cl.strCommand == "passwd" && !cl.bRemove) {
        try {
            // Any failure to read the pass word ends the command here, before a connection is
            // opened, so the stored one is left as it was.
            password = ReadNewPassword(STDIN_FILENO, STDERR_FILENO, cl.operands[0]);
        } catch (const CPassInputError& e) {
            ReportError(secrets, e.what());
            return kExitFailed;
        } catch (const std::system_error& e) {
            ReportError(secrets, e.what());
            return kExitFailed;
        }
    }

    // A database file init makes, and the logs SQLite makes beside it, are
    // never readable by other users, not even for a moment.
    if (cl.strCommand == "init")
        umask(cl.group ? 007 : 077);

    // Opening is the step that can create an SQLite file, so the umask above has to be set by now.
    // A mask of 077 takes all rights from group and others; 007, used with --group, takes them
    // only from others.
    CDatabase db;
    try {
        // Only init makes a new SQLite database file; every other command
        // names the file that is missing.
        const DWORD dwCreate = cl.strCommand == "init" ? CDatabase::createMissingFile : 0;
        // noOdbcDialog keeps the driver manager from opening a connection dialog: a connection
        // string that lacks something must fail here, since a command-line tool may have nobody to
        // answer.
        db.OpenEx(cl.strConnect, CDatabase::noOdbcDialog | dwCreate);
    } catch (const CDBException& e) {
        ReportError(secrets, "cannot connect: " + e.m_strError.str());
        if (IsMissingDatabaseFile(e))
            ReportError(secrets, "a new database file is made by: phonedb init --connect CONN "
                                 "(with --sample for the sample hotel)");
        // A failed connection counts as "no connection", status 2, unlike the database errors
        // further down, which give 1.
        return kExitUsage;
    }

    // One branch for each command. They report trouble by throwing, and the handlers at the end
    // turn that into a message and status 1, so a branch that returns normally goes on to the
    // flush at the bottom.
    try {
        if (cl.strCommand == "init") {
            // Both role checks come before InitPhoneTables, so that a role that cannot be made
            // stops the command while the database still has no new tables.
            if (cl.deskRole)
                CheckRoleCanBeMade(db, PhoneRole::desk, *cl.deskRole);
            if (cl.controllerRole)
                CheckRoleCanBeMade(db, PhoneRole::controller, *cl.controllerRole);
            // Tested here and not while parsing, because the kind of database is known only once
            // it is open. It must stay ahead of InitPhoneTables, since the message says that
            // nothing was changed.
            if (cl.group && db.GetEngine() != CDatabase::engineSQLite)
                throw CPhoneDbRefusal("--group: a server's database has no file of its own; its logins are the "
                                      "boundary; nothing was changed");
            InitPhoneTables(db, cl.bSample, std::cout);
            // Comes after the tables are made, because a new SQLite database gets its file, and
            // the logs beside it, only when something is written.
            KeepDatabaseFilesPrivate(db, cl.group, std::cout);
            // Roles come last: rights on a table can be granted only once the table exists.
            if (cl.deskRole)
                CreatePhoneRole(db, PhoneRole::desk, *cl.deskRole, std::cout);
            if (cl.controllerRole)
                CreatePhoneRole(db, PhoneRole::controller, *cl.controllerRole, std::cout);
        } else if (cl.strCommand == "upgrade") {
            // Tables before roles here too, so that the rights can cover tables this upgrade has
            // just added.
            UpgradePhoneTables(db, std::cout);
            if (cl.deskRole)
                RenewPhoneRole(db, PhoneRole::desk, *cl.deskRole, std::cout);
            if (cl.controllerRole)
                RenewPhoneRole(db, PhoneRole::controller, *cl.controllerRole, std::cout);
        } else if (cl.strCommand == "passwd") {
            // password is still empty when --remove was given, as the reading above was skipped;
            // only the other branch may use it.
            if (cl.bRemove)
                RemoveOperator(db, cl.operands[0], std::cout);
            else
                SetOperatorPassword(db, cl.operands[0], password, std::cout);
        } else if (cl.strCommand == "operators") {
            ListOperators(db, std::cout);
        } else if (cl.strCommand == "rows") {
            // At most one of the two flags is set, as parsing refuses both together; with neither,
            // the queue itself is listed.
            PrintCtrlRows(db,
                          cl.bAudit     ? CRowsSource::audit
                          : cl.bArchive ? CRowsSource::archive
                                        : CRowsSource::queue,
                          cl.rows, std::cout);
        } else if (cl.strCommand == "charges") {
            // The same options as for rows, but nSince is compared with chargeNo here.
            PrintCharges(db, cl.rows, std::cout);
        } else if (cl.strCommand == "status") {
            // The level is the exit status itself, so the numeric values of CStatusLevel are part
            // of what scripts calling phonedb see. Changing them changes the command's contract.
            const CStatusLevel level = PrintStatus(db, std::cout);
            std::cout.flush();
            return static_cast<int>(level);
        } else if (cl.strCommand == "archive") {
            // before is certain to hold a value: parsing refuses archive without --before.
            ArchiveFinishedRows(db, ArchiveCutoff(*cl.before), std::cout);
        } else if (cl.strCommand == "import") {
            // "rooms a.csv grades b.csv" gives two entries, in the order typed. Both go to
            // ImportFiles in a single call, because the rooms and grades of one run are loaded
            // together or not at all; two calls could leave the first file loaded when the second
            // fails.
            std::vector<CImportFile> files;
            for (size_t i = 0; i + 1 < cl.operands.size(); i += 2)
                files.push_back(
                    {cl.operands[i] == "rooms" ? CImportTable::rooms : CImportTable::grades, cl.operands[i + 1].str()});
            ImportFiles(db, files, cl.bReplace, cl.import, std::cout, std::cerr);
        } else {
            std::cout.flush();
            // Only check gets here, since parsing let no unknown command through. Its findings go
            // to standard output, and the result alone decides between 0 and 1.
            return CheckPhoneDatabase(db, std::cout) ? kExitDone : kExitFailed;
        }
    } catch (const CImportError& e) {
        ReportError(secrets, e.what());
        return kExitFailed;
    } catch (const CDBException& e) {
        // Takes the driver's text from m_strError, which may hold several lines; ReportError gives
        // each its own prefix.
        ReportError(secrets, e.m_strError.str());
        return kExitFailed;
    } catch (const CPhoneDbRefusal& e) {
        ReportError(secrets, e.what());
        return kExitFailed;
    } catch (const CPhoneDbFailure& e) {
        ReportError(secrets, e.what());
        return kExitFailed;
    }
    // Output to a pipe or file is buffered, so a full disk may show only at the flush. Flushing
    // before the test makes a listing that was cut short end with status 1 and not 0.
    std::cout.flush();
    return std::cout ? kExitDone : kExitFailed;
}

} // namespace

// Sets up the process, parses and hands over to Run. Core dumps are turned off before the
// arguments are looked at, since --connect may already carry a password. What Run does not catch
// ends here as a message and status 1.
int main(int argc, char** argv)
{
    // The process may hold a connection's password or an operator's pass
    // word: it leaves no core dump for others to read them from.
    try {
        TurnOffCoreDumps();
    } catch (const std::system_error& e) {
        std::cerr << "phonedb: " << e.what() << "\n";
        // Without this protection the program does not go on, not even to print its version.
        return kExitFailed;
    }
    // Asked before parsing, which would otherwise demand a command and a connection.
    if (TolvaneVersionRequested(argc, argv, "phonedb"))
        return kExitDone;
    // Declared outside the try blocks because the help, Run and the last handler all need it.
    CCommandLine cl;
    try {
        cl = ParseCommandLine(argc, argv);
    } catch (const CUsageError& e) {
        // One line for the mistake and one to where the rest is told.
        return ReportUsageError("phonedb", e, "the commands and their options");
    }
    if (cl.bHelp) {
        // Help that was asked for goes to standard output with status 0; a usage mistake takes the
        // path above.
        std::cout << kUsage << kConnectOptionsHelp << kUsageEnd;
        return kExitDone;
    }
    try {
        return Run(cl);
    } catch (const std::exception& e) {
        // The masking object inside Run is gone by now, so a new one is made from strConnect. Run
        // has set that member unless the error came before the connection string was found, in
        // which case it is empty.
        ReportError(CConnectSecrets(cl.strConnect.GetString()), e.what());
        return kExitFailed;
    }
}
