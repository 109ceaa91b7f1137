// phonedb: sets up a phone database and its operators.
//
//   phonedb init   --connect CONN [--sample]
//   phonedb passwd --connect CONN NAME
//   phonedb rows   --connect CONN
//
// Exit status: 0 done, 1 refused or failed in the database, 2 a usage
// mistake or no connection.
#include "tools/phonedb/PassInput.h"
#include "tools/phonedb/PhoneDb.h"

#include <afx/core/CString.h>
#include <afx/core/PassHash.h>
#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>

#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: phonedb init   --connect CONN [--sample]\n"
    "       phonedb passwd --connect CONN NAME\n"
    "       phonedb rows   --connect CONN\n"
    "       phonedb --help\n"
    "\n"
    "  init    creates the tables phoneRoom, phoneGrade, phoneCtrl and phoneOperator\n"
    "          on an empty database (SQLite, PostgreSQL or MariaDB, found from the\n"
    "          driver); --sample also loads a small sample hotel. Refused, changing\n"
    "          nothing, when any of the tables exists.\n"
    "  passwd  sets operator NAME's pass word: one line read from standard input,\n"
    "          or, on a terminal, asked twice without echo. Stored as an argon2id hash.\n"
    "  rows    prints the phoneCtrl rows in serialNo order, one per line, the columns\n"
    "          serialNo maincode command process newStatus toMaincode comment operator\n"
    "          reserve1 reserve2 separated by tabs; NULL as empty; a tab, line end or\n"
    "          backslash inside a text as \\t, \\n, \\r or \\\\.\n"
    "\n"
    "  CONN    an ODBC connection string, with or without a leading \"ODBC;\",\n"
    "          e.g. \"DSN=vorlenphone\" or \"Driver=PostgreSQL Unicode;Server=...;Database=...\"\n"
    "\n"
    "exit status: 0 done, 1 refused or failed in the database, 2 usage mistake or no connection\n";

struct CCommandLine {
    CString strCommand;
    CString strConnect;
    bool bHaveConnect = false;
    bool bSample = false;
    bool bHelp = false;
    std::vector<CString> operands;
};

class CUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

CCommandLine ParseCommandLine(int argc, char** argv)
{
    CCommandLine cl;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            cl.bHelp = true;
        } else if (arg == "--connect") {
            if (i + 1 >= argc)
                throw CUsageError("--connect needs a connection string");
            cl.strConnect = argv[++i];
            cl.bHaveConnect = true;
        } else if (arg.rfind("--connect=", 0) == 0) {
            cl.strConnect = arg.substr(std::strlen("--connect="));
            cl.bHaveConnect = true;
        } else if (arg == "--sample") {
            cl.bSample = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i)
                cl.operands.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw CUsageError("unknown option " + arg);
        } else if (cl.strCommand.IsEmpty()) {
            cl.strCommand = arg;
        } else {
            cl.operands.emplace_back(arg);
        }
    }
    if (cl.bHelp)
        return cl;
    if (cl.strCommand.IsEmpty())
        throw CUsageError("no command given");
    if (cl.strCommand != "init" && cl.strCommand != "passwd" && cl.strCommand != "rows")
        throw CUsageError("unknown command " + cl.strCommand.str());
    if (!cl.bHaveConnect || cl.strConnect.Trimmed().IsEmpty())
        throw CUsageError(cl.strCommand.str() + " needs --connect CONN");
    if (cl.bSample && cl.strCommand != "init")
        throw CUsageError("--sample belongs to init");
    const size_t nOperands = cl.strCommand == "passwd" ? 1 : 0;
    if (cl.operands.size() < nOperands)
        throw CUsageError("passwd needs the operator's NAME");
    if (cl.operands.size() > nOperands)
        throw CUsageError("unexpected argument " + cl.operands[nOperands].str());
    if (cl.strCommand == "passwd") {
        const CString& name = cl.operands[0];
        if (name.IsEmpty() || name.GetLength() > 255)
            throw CUsageError("an operator's NAME has 1 to 255 characters");
    }
    return cl;
}

// The value of the connection string's password attribute (PWD=, or
// PASSWORD= as some drivers spell it), so that no message can show it even
// if a driver quotes the string back.
std::string PasswordOf(const CString& strConnect)
{
    const std::string& s = strConnect.str();
    size_t i = 0;
    while (i < s.size()) {
        size_t eq = s.find('=', i);
        if (eq == std::string::npos)
            break;
        CString key = CString(s.substr(i, eq - i)).Trimmed();
        size_t valueStart = eq + 1;
        size_t valueEnd;
        size_t next;
        if (valueStart < s.size() && s[valueStart] == '{') {
            // A braced value runs to its closing brace ("}}" stands for one brace).
            size_t j = valueStart + 1;
            while (j < s.size() && !(s[j] == '}' && (j + 1 >= s.size() || s[j + 1] != '}')))
                j += s[j] == '}' ? 2 : 1;
            valueEnd = j < s.size() ? j + 1 : j;
            next = s.find(';', valueEnd);
        } else {
            next = s.find(';', valueStart);
            valueEnd = next == std::string::npos ? s.size() : next;
        }
        if (key.CompareNoCase("PWD") == 0 || key.CompareNoCase("PASSWORD") == 0) {
            std::string value = s.substr(valueStart, valueEnd - valueStart);
            if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        if (next == std::string::npos)
            break;
        i = next + 1;
    }
    return std::string();
}

// Writes an error on standard error, with the connection's password masked
// should it appear.
void ReportError(const std::string& strPassword, const std::string& text)
{
    std::string message = text;
    if (!strPassword.empty())
        for (size_t at = message.find(strPassword); at != std::string::npos;
             at = message.find(strPassword, at + 3))
            message.replace(at, strPassword.size(), "***");
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    // One prefixed line per line of the message (drivers join several
    // diagnostic records with line ends).
    size_t start = 0;
    for (;;) {
        size_t end = message.find('\n', start);
        std::cerr << "phonedb: " << message.substr(start, end - start) << "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

int Run(const CCommandLine& cl)
{
    const std::string strPassword = PasswordOf(cl.strConnect);

    // The pass word is read before connecting, so a slow or failing
    // connection never leaves a typed pass word waiting in a buffer.
    CSecretString password;
    if (cl.strCommand == "passwd") {
        try {
            password = ReadNewPassword(STDIN_FILENO, STDERR_FILENO, cl.operands[0]);
        } catch (const CPassInputError& e) {
            ReportError(strPassword, e.what());
            return kExitFailed;
        } catch (const std::system_error& e) {
            ReportError(strPassword, e.what());
            return kExitFailed;
        }
    }

    CDatabase db;
    try {
        // Only init makes a new SQLite database file; every other command
        // names the file that is missing.
        const DWORD dwCreate = cl.strCommand == "init" ? CDatabase::createMissingFile : 0;
        db.OpenEx(cl.strConnect, CDatabase::noOdbcDialog | dwCreate);
    } catch (const CDBException& e) {
        ReportError(strPassword, "cannot connect: " + e.m_strError.str());
        return kExitUsage;
    }

    try {
        if (cl.strCommand == "init")
            InitPhoneTables(db, cl.bSample, std::cout);
        else if (cl.strCommand == "passwd")
            SetOperatorPassword(db, cl.operands[0], password, std::cout);
        else
            PrintCtrlRows(db, std::cout);
    } catch (const CDBException& e) {
        ReportError(strPassword, e.m_strError.str());
        return kExitFailed;
    } catch (const CPhoneDbRefusal& e) {
        ReportError(strPassword, e.what());
        return kExitFailed;
    } catch (const CPhoneDbFailure& e) {
        ReportError(strPassword, e.what());
        return kExitFailed;
    }
    std::cout.flush();
    return std::cout ? kExitDone : kExitFailed;
}

} // namespace

int main(int argc, char** argv)
{
    CCommandLine cl;
    try {
        cl = ParseCommandLine(argc, argv);
    } catch (const CUsageError& e) {
        std::cerr << "phonedb: " << e.what() << "\n" << kUsage;
        return kExitUsage;
    }
    if (cl.bHelp) {
        std::cout << kUsage;
        return kExitDone;
    }
    try {
        return Run(cl);
    } catch (const std::exception& e) {
        ReportError(PasswordOf(cl.strConnect), e.what());
        return kExitFailed;
    }
}
