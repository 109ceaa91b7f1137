// deskhost: an example front-desk application built against the installed
// Tolvane package alone. It opens its own connection, runs the extension
// dialog on it, and, once the dialog has opened its tables, queues one
// command row of its own through CFuncSet::AddRecToPhCtl: an information text
// for an extension, as a host's booking screen might send one.
//
//   deskhost --connect CONN --maincode EXT --note TEXT [--operator NAME]
//            [--unattended] [Qt options such as -platform offscreen]
//
// --unattended ends the dialog right after that, as its Cancel button does,
// and writes any message box to standard error instead of showing it: for
// runs without a person at the desk.
//
// Prints "AddRecToPhCtl: TRUE" (or FALSE) and then IDOK or IDCANCEL. Exits 0
// when the row was queued and the dialog ended, 2 when it could not run or
// the row was refused.
#include <FunSet.h>
#include <afx/afxdb.h>
#include <afx/afxwin.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// phoneCtrl's command row as this host declares it. The library's own record
// class stays inside libTolvane, so a host writes its own; the library takes
// the row by the columns it binds: the nine a desk writes, without serialNo,
// which the database assigns.
class CDeskCommand : public CRecordset {
public:
    CDeskCommand() : CRecordset(NULL) { m_nFields = 9; }

    CString m_maincode;
    BYTE m_command = 0;
    BYTE m_process = 0;
    BYTE m_newStatus = 0;
    CString m_toMaincode;
    CString m_comment;
    CString m_operator;
    CString m_reserve1;
    CString m_reserve2;

    CString GetDefaultSQL() override { return "[dbo].[phoneCtrl]"; }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Text(pFX, "[maincode]", m_maincode);
        RFX_Byte(pFX, "[command]", m_command);
        RFX_Byte(pFX, "[process]", m_process);
        RFX_Byte(pFX, "[newStatus]", m_newStatus);
        RFX_Text(pFX, "[toMaincode]", m_toMaincode);
        RFX_Text(pFX, "[comment]", m_comment);
        RFX_Text(pFX, "[operator]", m_operator);
        RFX_Text(pFX, "[reserve1]", m_reserve1);
        RFX_Text(pFX, "[reserve2]", m_reserve2);
    }
};

// The command code of an information text for the guest's phone.
const BYTE cmdInformation = 7;

// The dialog as this host runs it: the host's row goes into the queue as
// soon as the dialog has opened its tables, which AddRecToPhCtl needs.
class CDeskFuncSet : public CFuncSet {
public:
    CDeskFuncSet(CDatabase* pDatabase, CString strOperator, const CDeskCommand& row, bool bUnattended)
        : CFuncSet(pDatabase, strOperator, 0, NULL), m_row(row), m_bUnattended(bUnattended)
    {
    }

    BOOL m_bQueued = FALSE;

protected:
    BOOL OnInitDialog() override
    {
        // FALSE when the tables could not be opened; the error has been shown.
        const BOOL bOpened = CFuncSet::OnInitDialog();
        if (bOpened)
            m_bQueued = AddRecToPhCtl(&m_row);
        if (m_bUnattended)
            OnCancelClicked();  // closes the tables and ends the run with IDCANCEL
        return bOpened;
    }

private:
    const CDeskCommand& m_row;
    bool m_bUnattended;
};

struct COptions {
    CString strConnect;
    CString strMaincode;
    CString strNote;
    CString strOperator = "deskhost";
    bool bUnattended = false;
};

const char szUsage[] =
    "usage: deskhost --connect CONN --maincode EXT --note TEXT [--operator NAME] [--unattended] [Qt options]\n";

// Takes the host's options out of argv and leaves Qt's in it.
bool ParseOptions(int& argc, char** argv, COptions& options)
{
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        CString* pValue = nullptr;
        if (std::strcmp(argv[i], "--connect") == 0)
            pValue = &options.strConnect;
        else if (std::strcmp(argv[i], "--maincode") == 0)
            pValue = &options.strMaincode;
        else if (std::strcmp(argv[i], "--note") == 0)
            pValue = &options.strNote;
        else if (std::strcmp(argv[i], "--operator") == 0)
            pValue = &options.strOperator;
        else if (std::strcmp(argv[i], "--unattended") == 0)
            options.bUnattended = true;
        else
            rest.push_back(argv[i]);
        if (pValue) {
            if (i + 1 >= argc)
                return false;
            *pValue = argv[++i];
        }
    }
    argc = static_cast<int>(rest.size());
    for (int i = 0; i < argc; ++i)
        argv[i] = rest[static_cast<size_t>(i)];
    argv[argc] = nullptr;
    return !options.strConnect.IsEmpty() && !options.strMaincode.IsEmpty() && !options.strNote.IsEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    COptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(szUsage, stderr);
        return 2;
    }

    CWinApp app("deskhost");
    if (!app.InitApplication(argc, argv))
        return 2;
    if (options.bUnattended) {
        AfxSetMessageBoxHandler([](const CString& text, const CString& caption, UINT) {
            std::fprintf(stderr, "deskhost: %s: %s\n", caption.GetString(), text.GetString());
            return IDOK;
        });
    }

    CDatabase database;
    try {
        database.OpenEx(options.strConnect, CDatabase::noOdbcDialog);
    } catch (const CDBException& e) {
        std::fprintf(stderr, "deskhost: cannot connect: %s\n", e.m_strError.GetString());
        return 2;
    }

    CDeskCommand row;
    row.m_maincode = options.strMaincode;
    row.m_command = cmdInformation;
    row.m_process = 1;
    row.m_comment = options.strNote;
    row.m_operator = options.strOperator;

    INT_PTR nResult;
    BOOL bQueued;
    {
        CDeskFuncSet dialog(&database, options.strOperator, row, options.bUnattended);
        nResult = dialog.DoModal();
        bQueued = dialog.m_bQueued;
    }
    database.Close();

    std::printf("AddRecToPhCtl: %s\n", bQueued ? "TRUE" : "FALSE");
    if (nResult != IDOK && nResult != IDCANCEL) {
        std::fprintf(stderr, "deskhost: the dialog could not be shown\n");
        return 2;
    }
    std::puts(nResult == IDOK ? "IDOK" : "IDCANCEL");
    return bQueued ? 0 : 2;
}
