// CFuncSet: lifecycle, the form reset, picking an extension, the wakeup
// field's check, and confirming with the command queue.
#include "StdAfx.h"

#include "resource.h"

#include "FunSet.h"
#include "PhCtlSet.h"
#include "PhLevel.h"
#include "PhOperSet.h"
#include "PhRoomSet.h"
#include "private/WakeupTime.h"

#include <schema/PhoneTables.h>

#include <memory>
#include <string>
#include <vector>

static_assert(CFuncSet::IDD == IDD_FUNCSET, "FunSet.h names the template resource.h defines");

namespace {

// The dialog's own texts, stored in the Simplified Chinese code page like the
// template's list items and decoded for display.
const char szNoticeCaption[] = "\xcc\xe1\xca\xbe\xd0\xc5\xcf\xa2";  // 提示信息
// 输入的时间不合理！请按‘月/日/年 时：分：秒’的格式输入时间！
const char szWakeupRefused[] =
    "\xca\xe4\xc8\xeb\xb5\xc4\xca\xb1\xbc\xe4\xb2\xbb\xba\xcf\xc0\xed\xa3\xa1\xc7\xeb\xb0\xb4\xa1\xae"
    "\xd4\xc2\x2f\xc8\xd5\x2f\xc4\xea\x20\xca\xb1\xa3\xba\xb7\xd6\xa3\xba\xc3\xeb\xa1\xaf\xb5\xc4\xb8"
    "\xf1\xca\xbd\xca\xe4\xc8\xeb\xca\xb1\xbc\xe4\xa3\xa1";
// 操作员或口令不正确，未发送任何命令！
const char szOperatorRefused[] =
    "\xb2\xd9\xd7\xf7\xd4\xb1\xbb\xf2\xbf\xda\xc1\xee\xb2\xbb\xd5\xfd\xc8\xb7\xa3\xac\xce\xb4\xb7\xa2"
    "\xcb\xcd\xc8\xce\xba\xce\xc3\xfc\xc1\xee\xa3\xa1";

// What a confirmation that the database's lock cut short says after the
// lock's own message: which changed properties were queued and which still
// have to be set, named by their labels.
const char szQueuedList[] = "\xd2\xd1\xd0\xb4\xc8\xeb\xb6\xd3\xc1\xd0\xa3\xba";  // 已写入队列：
// 未写入队列，请在另一程序结束后再设置一次：
const char szNotQueuedList[] =
    "\xce\xb4\xd0\xb4\xc8\xeb\xb6\xd3\xc1\xd0\xa3\xac\xc7\xeb\xd4\xda\xc1\xed\xd2\xbb\xb3\xcc\xd0\xf2"
    "\xbd\xe1\xca\xf8\xba\xf3\xd4\xd9\xc9\xe8\xd6\xc3\xd2\xbb\xb4\xce\xa3\xba";
const char szNone[] = "\xce\xde";           // 无
const char szListSeparator[] = "\xa1\xa2";  // 、
const char szLabelColon[] = "\xa3\xba";     // ：, which ends every label
// 下列分机有字段所存的值不能读取，已列出这些分机，但不带这些值：
const char szUnreadableFields[] =
    "\xcf\xc2\xc1\xd0\xb7\xd6\xbb\xfa\xd3\xd0\xd7\xd6\xb6\xce\xcb\xf9\xb4\xe6\xb5\xc4\xd6\xb5\xb2\xbb"
    "\xc4\xdc\xb6\xc1\xc8\xa1\xa3\xac\xd2\xd1\xc1\xd0\xb3\xf6\xd5\xe2\xd0\xa9\xb7\xd6\xbb\xfa\xa3\xac"
    "\xb5\xab\xb2\xbb\xb4\xf8\xd5\xe2\xd0\xa9\xd6\xb5\xa3\xba";
const char szOpenParen[] = "\xa3\xa8";   // （
const char szCloseParen[] = "\xa3\xa9";  // ）

namespace schema = tolvane::schema;

// Keeps the phoneRoom rows whose extension is exactly strMaincode. The value
// is bound as a parameter, so no character of it can change the query.
void FilterByMaincode(CPhRoomSet& roomSet, const CString& strMaincode)
{
    roomSet.m_strFilter = _T("maincode = ?");
    roomSet.m_strFilterValues.RemoveAll();
    roomSet.m_strFilterValues.Add(strMaincode);
}

// A bound column's name as the operator knows it: without the brackets
// that quote it in the statement.
CString ColumnLabel(const CString& strField)
{
    const int n = strField.GetLength();
    if (n >= 2 && strField.Left(1) == "[" && strField.Mid(n - 1) == "]")
        return strField.Mid(1, n - 2);
    return strField;
}

// While it lives, the set lists a row whose stored values cannot all be
// read instead of failing on it; End (or the end of its scope) restores
// the refusal for every later read.
class CListingReads
{
public:
    explicit CListingReads(CRecordset& set) : m_set(set) { m_set.SetLoadRefusedAsEmpty(TRUE); }
    ~CListingReads() { End(); }
    CListingReads(const CListingReads&) = delete;
    CListingReads& operator=(const CListingReads&) = delete;
    void End() { m_set.SetLoadRefusedAsEmpty(FALSE); }

private:
    CRecordset& m_set;
};

void CloseIfOpen(CRecordset& set)
{
    if (set.IsOpen())
        set.Close();
}

} // namespace

BEGIN_MESSAGE_MAP(CFuncSet, CDialog)
    ON_BN_CLICKED(IDCANCEL, OnCancelClicked)
    ON_BN_CLICKED(IDOK, OnOKClicked)
    ON_CBN_SELCHANGE(IDC_COMBO1, OnSelchangeCombo1)
    ON_EN_KILLFOCUS(IDC_EDIT4, OnKillfocusEdit4)
    ON_EN_SETFOCUS(IDC_EDIT4, OnSetfocusEdit4)
END_MESSAGE_MAP()

CFuncSet::CFuncSet(CDatabase* pDatabase, CString strOperator, int bAskOperator, CWnd* pParent)
    : CDialog(CFuncSet::IDD, pParent),
      m_bAskOperator(bAskOperator),
      m_strOperator(strOperator),
      m_pDatabase(pDatabase),
      m_pRoomSet(NULL),
      m_pLevelSet(NULL),
      m_pCtlSet(NULL)
{
    // Created in this order: commands, grades, rooms. Held by owners until
    // all three exist, so a failure part-way leaks nothing.
    auto pCtlSet = std::make_unique<CPhCtlSet>(m_pDatabase);
    auto pLevelSet = std::make_unique<CPhLevel>(m_pDatabase);
    auto pRoomSet = std::make_unique<CPhRoomSet>(m_pDatabase);
    m_pCtlSet = pCtlSet.release();
    m_pLevelSet = pLevelSet.release();
    m_pRoomSet = pRoomSet.release();
}

CFuncSet::~CFuncSet()
{
    std::unique_ptr<CPhCtlSet> pCtlSet(m_pCtlSet);
    std::unique_ptr<CPhLevel> pLevelSet(m_pLevelSet);
    std::unique_ptr<CPhRoomSet> pRoomSet(m_pRoomSet);
    CloseIfOpen(*pCtlSet);
    pCtlSet.reset();
    CloseIfOpen(*pLevelSet);
    pLevelSet.reset();
    CloseIfOpen(*pRoomSet);
}

void CFuncSet::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EDIT_KEYWORD, m_editKeyword);
    DDX_Control(pDX, IDC_EDIT_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_EDIT_NEWROOM, m_editNewRoom);
    DDX_Control(pDX, IDC_EDIT4, m_editWakeup);
    DDX_Control(pDX, IDC_EDIT_OPERATOR, m_editOperator);
    DDX_Control(pDX, IDC_EDIT_MESSAGE, m_editMessage);
    DDX_Control(pDX, IDC_COMBO_ROOMSTATUS, m_comboRoomStatus);
    DDX_Control(pDX, IDC_COMBO_DND, m_comboDND);
    DDX_Control(pDX, IDC_COMBO_MESSAGE, m_comboMessage);
    DDX_Control(pDX, IDC_COMBO_GRADE, m_comboGrade);
    DDX_Control(pDX, IDC_COMBO_CHECK, m_comboCheck);
    DDX_Control(pDX, IDC_COMBO1, m_comboMaincode);
}

BOOL CFuncSet::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The list needs only each row's extension: a row whose other stored
    // values cannot be read is still listed, and named in one message.
    // Picking it reads the row again with those values refused.
    CListingReads listing(*m_pRoomSet);
    try {
        m_pCtlSet->m_strSort = _T("serialNo");
        m_pCtlSet->Open(CRecordset::snapshot, NULL, CRecordset::appendOnly);
        m_pRoomSet->m_strSort = _T("maincode");
        // The extension is the key every pick and confirmation looks its row
        // up by: read byte for byte, so that one stored as "80\0 1" is never
        // listed, picked or queued as extension "80".
        m_pRoomSet->SetExactText(_T("[Maincode]"));
        m_pRoomSet->Open(CRecordset::snapshot, NULL, CRecordset::none);
        m_pLevelSet->m_strSort = _T("phoneGrade");
        m_pLevelSet->Open(CRecordset::snapshot, NULL, CRecordset::none);
    } catch (const CDBException& e) {
        listing.End();
        e.ReportError();
        CloseIfOpen(*m_pRoomSet);
        CloseIfOpen(*m_pCtlSet);
        CloseIfOpen(*m_pLevelSet);
        return FALSE;
    }

    // Every row gives one entry, equal extension numbers included; a row
    // whose extension itself cannot be read gives none.
    CString strUnreadable;
    try {
        while (!m_pRoomSet->IsEOF()) {
            bool bMaincodeRead = true;
            for (const CString& strField : m_pRoomSet->GetRefusedFields()) {
                const CString strColumn = ColumnLabel(strField);
                if (strColumn.CompareNoCase("Maincode") == 0)
                    bMaincodeRead = false;
                if (!strUnreadable.IsEmpty())
                    strUnreadable += AfxGB2312ToUtf8(szListSeparator);
                strUnreadable += AfxReadableText(m_pRoomSet->m_Maincode.str()) + AfxGB2312ToUtf8(szOpenParen) +
                                 strColumn + AfxGB2312ToUtf8(szCloseParen);
            }
            if (bMaincodeRead)
                m_comboMaincode.AddString(m_pRoomSet->m_Maincode);
            m_pRoomSet->MoveNext();
        }
        while (!m_pLevelSet->IsEOF()) {
            m_comboGrade.AddString(m_pLevelSet->m_Description);
            m_pLevelSet->MoveNext();
        }
    } catch (const CDBException& e) {
        // The sets stay open and the lists keep what was added so far.
        listing.End();
        e.ReportError();
        return FALSE;
    }
    listing.End();
    if (!strUnreadable.IsEmpty())
        MessageBox(AfxGB2312ToUtf8(szUnreadableFields) + strUnreadable, AfxGB2312ToUtf8(szNoticeCaption), MB_OK);

    if (m_bAskOperator == 0)
        m_editOperator.SetWindowText(m_strOperator);
    return TRUE;
}

void CFuncSet::OnOK()
{
}

void CFuncSet::OnCancel()
{
}

void CFuncSet::OnCancelClicked()
{
    CloseIfOpen(*m_pRoomSet);
    CloseIfOpen(*m_pCtlSet);
    CloseIfOpen(*m_pLevelSet);
    CDialog::OnCancel();
}

void CFuncSet::Refresh()
{
    m_comboMaincode.SetCurSel(-1);
    m_comboCheck.SetCurSel(-1);
    m_comboGrade.SetCurSel(-1);
    m_comboMessage.SetCurSel(-1);
    m_comboDND.SetCurSel(-1);
    m_comboRoomStatus.SetCurSel(-1);

    m_editMessage.SetWindowText(_T(""));
    m_editOperator.SetWindowText(_T(""));
    m_editPassword.SetWindowText(_T(""));
    m_editNewRoom.SetWindowText(_T(""));
    m_editKeyword.SetWindowText(_T(""));
    m_editWakeup.SetWindowText(_T(""));
}

void CFuncSet::OnSelchangeCombo1()
{
    // Both the position and its text are read before Refresh clears them.
    int nSel = m_comboMaincode.GetCurSel();
    CString strMaincode;
    if (nSel != CB_ERR)
        m_comboMaincode.GetLBText(nSel, strMaincode);

    Refresh();

    // After a failed opening the sets are closed; there is nothing to show.
    if (!m_pRoomSet->IsOpen())
        return;

    try {
        FilterByMaincode(*m_pRoomSet, strMaincode);
        m_pRoomSet->Requery();
    } catch (const CDBException& e) {
        e.ReportError();
        return;
    }
    if (m_pRoomSet->IsEOF())
        return;  // the extension has left phoneRoom since the list was filled

    // Positions are the stored values, computed as signed numbers: a value
    // that names no item (a grade of 0, a check-in value of 2) leaves that
    // list without a selection.
    m_comboMaincode.SetCurSel(nSel);
    m_comboCheck.SetCurSel(static_cast<int>(m_pRoomSet->m_CheckStatus));
    m_comboGrade.SetCurSel(static_cast<int>(m_pRoomSet->m_GradeStatus) - 1);
    m_comboMessage.SetCurSel(static_cast<int>(m_pRoomSet->m_MWStatus));
    m_comboDND.SetCurSel(static_cast<int>(m_pRoomSet->m_DNDStatus));
    if (m_pRoomSet->m_KeyStatus != 0)
        m_editKeyword.SetWindowText(m_pRoomSet->m_Keyword);
    // A wakeup time read as NULL holds no value and is shown as empty text.
    if (m_pRoomSet->m_WakeupStatus != 0)
        m_editWakeup.SetWindowText(m_pRoomSet->m_WakeupTime.Format(WAKEUP_TIME_FORMAT));
    // The room status is found only when the whole code matches, ignoring
    // letter case. A stored text that merely begins a code ("O") selects
    // nothing: showing "OOO" for it would queue a status change that the
    // operator never made as soon as the form is confirmed.
    m_comboRoomStatus.SetCurSel(m_comboRoomStatus.FindStringExact(-1, m_pRoomSet->m_RoomStatus));
}

void CFuncSet::OnSetfocusEdit4()
{
    m_editWakeup.GetWindowText(m_strWakeupOnFocus);
}

void CFuncSet::OnKillfocusEdit4()
{
    CString strWakeup;
    m_editWakeup.GetWindowText(strWakeup);
    if (ParseWakeupTime(strWakeup))
        return;

    MessageBox(AfxGB2312ToUtf8(szWakeupRefused), AfxGB2312ToUtf8(szNoticeCaption), MB_OK);
    m_editWakeup.SetWindowText(m_strWakeupOnFocus);
}

BOOL ParseWakeupTime(const CString& strText)
{
    COleDateTime wakeup;
    if (!wakeup.ParseDateTime(strText, 0, LANG_USER_DEFAULT))
        return FALSE;
    return schema::WakeupYearAccepted(wakeup.GetYear()) ? TRUE : FALSE;
}

namespace {

// TRUE when phoneOperator holds strOperator and the pass word matches its
// argon2id hash. An unknown operator and a wrong pass word are both refused.
BOOL OperatorAccepted(CDatabase* pDatabase, const CString& strOperator, const CSecretString& password)
{
    CPhOperSet operSet(pDatabase);
    operSet.m_strFilter = _T("operator = ?");
    operSet.m_strFilterValues.Add(strOperator);
    operSet.Open(CRecordset::snapshot, NULL, CRecordset::readOnly);
    // An unknown operator has no hash: the pass word is still verified, against
    // a stand-in, so that a name no one has is refused as slowly as a wrong
    // pass word and names cannot be told apart by the time a refusal takes.
    const CString strHash = operSet.IsEOF() ? CString() : operSet.m_passHash;
    BOOL bAccepted = AfxVerifyPassword(strHash, password);
    operSet.Close();
    return bAccepted;
}

// The list's selected position when it differs from the stored one; CB_ERR
// when the list has no selection or shows what is stored.
int ChangedPosition(const CComboBox& combo, int nStored)
{
    int nSel = combo.GetCurSel();
    return nSel != CB_ERR && nSel != nStored ? nSel : CB_ERR;
}

// The field's text when it is neither empty nor equal to strStored; empty
// text otherwise. Texts are compared exactly as they stand.
CString ChangedText(const CEdit& edit, const CString& strStored)
{
    CString strText;
    edit.GetWindowText(strText);
    if (strText.Compare(strStored) == 0)
        strText.Empty();
    return strText;
}

enum AppendResult { appendDone, appendFailed, appendLockedOut };

// Appends one command row through the open control set: what AddRecToPhCtl
// does, telling also a failure because the database stayed locked (SQLSTATE
// HYT00, the wait for it ran out). A failure is shown here; with pstrLocked,
// a lockout's message is handed back instead, for the caller to show with
// what it means for the other rows.
AppendResult AppendCommandRow(CPhCtlSet& ctlSet, const CRecordset* pRecord, CString* pstrLocked = NULL)
{
    // The row may come from the host, whose record class for phoneCtrl is its
    // own (only CFuncSet leaves the library): it is read by its columns.
    if (pRecord == NULL) {
        TRACE("AddRecToPhCtl: no row given; nothing appended\n");
        return appendFailed;
    }
    try {
        ctlSet.AddNew();
        CString strMismatch;
        if (!ctlSet.CopyRowFrom(*pRecord, strMismatch)) {
            ctlSet.CancelUpdate();
            TRACE("AddRecToPhCtl: the row is not a phoneCtrl command row (%s); nothing appended\n",
                  strMismatch.GetString());
            return appendFailed;
        }
        ctlSet.Update();
        // The command and the extension only: a comment may hold a room's password.
        TRACE("AddRecToPhCtl: command %d for %s queued\n", static_cast<int>(ctlSet.m_command),
              ctlSet.m_maincode.GetString());
    } catch (const CDBException& e) {
        const BOOL bLocked = e.m_strSqlState == _T("HYT00");
        if (bLocked && pstrLocked != NULL)
            *pstrLocked = e.m_strError;
        else
            e.ReportError();
        return bLocked ? appendLockedOut : appendFailed;
    }
    return appendDone;
}

// A property's name as the dialog labels it: the label's text without its
// blanks and its closing colon ("等    级：" is 等级).
CString PropertyName(const CFuncSet& dlg, int nLabel)
{
    CString strLabel;
    if (const CWnd* pLabel = dlg.GetDlgItem(nLabel))
        pLabel->GetWindowText(strLabel);
    std::string name = strLabel.str();
    const std::string colon = AfxGB2312ToUtf8(szLabelColon).str();
    if (name.size() >= colon.size() && name.compare(name.size() - colon.size(), colon.size(), colon) == 0)
        name.resize(name.size() - colon.size());
    std::string kept;
    for (char ch : name)
        if (ch != ' ')
            kept += ch;
    return CString(kept);
}

// The lock's message, then the changed properties that were queued and those
// that were not (the one the lock stopped, those after it, and any whose
// append failed otherwise), so that the operator sets only what is missing.
CString LockedOutText(const CFuncSet& dlg, const CString& strLocked, const std::vector<int>& queued,
                      const std::vector<int>& notQueued)
{
    auto names = [&](const std::vector<int>& labels) {
        if (labels.empty())
            return AfxGB2312ToUtf8(szNone);
        CString strNames;
        for (size_t i = 0; i < labels.size(); ++i) {
            if (i > 0)
                strNames += AfxGB2312ToUtf8(szListSeparator);
            strNames += PropertyName(dlg, labels[i]);
        }
        return strNames;
    };
    return strLocked + "\n\n" + AfxGB2312ToUtf8(szQueuedList) + names(queued) + "\n" +
           AfxGB2312ToUtf8(szNotQueuedList) + names(notQueued);
}

// Compares the form with the stored row and appends one command row per
// changed property, in the order of codes 0, 1, 3, 2, 12, 5, 4, 6, 7.
// One buffer serves every row and a row sets only its own fields, so the
// wakeup, change-room and information rows carry the newStatus of the row
// written before them, and the list rows an empty comment.
void QueueChangedProperties(CFuncSet& dlg, const CPhRoomSet& stored, const CString& strMaincode,
                            const CString& strOperator, CPhCtlSet& row)
{
    // A database that another program keeps locked makes each append wait,
    // then fail the same way: after one such failure the rows after it are
    // not tried, so the desk waits once, and one message says which of the
    // changed properties were queued and which were not.
    BOOL bLockedOut = FALSE;
    CString strLocked;           // the lock's message
    std::vector<int> queued;     // the labels of the properties queued
    std::vector<int> notQueued;  // and of those not
    auto queue = [&](int nCommand, int nLabel) {
        if (bLockedOut) {
            notQueued.push_back(nLabel);
            return;
        }
        row.m_command = static_cast<BYTE>(nCommand);
        row.m_process = schema::kQueued;
        row.m_operator = strOperator;
        // A failed append has been shown; the next check follows.
        const AppendResult result = AppendCommandRow(*dlg.m_pCtlSet, &row, &strLocked);
        (result == appendDone ? queued : notQueued).push_back(nLabel);
        if (result == appendLockedOut)
            bLockedOut = TRUE;
    };
    row.m_maincode = strMaincode;

    int nSel = ChangedPosition(dlg.m_comboCheck, stored.m_CheckStatus);
    if (nSel != CB_ERR) {
        row.m_newStatus = static_cast<BYTE>(nSel);
        queue(schema::kCheck, IDC_STATIC_CHECK);
    }
    // Position p stands for grade p + 1.
    nSel = ChangedPosition(dlg.m_comboGrade, stored.m_GradeStatus - 1);
    if (nSel != CB_ERR) {
        row.m_newStatus = static_cast<BYTE>(nSel + 1);
        queue(schema::kGrade, IDC_STATIC_GRADE);
    }
    nSel = ChangedPosition(dlg.m_comboMessage, stored.m_MWStatus);
    if (nSel != CB_ERR) {
        row.m_newStatus = static_cast<BYTE>(nSel);
        queue(schema::kMessageLamp, IDC_STATIC_MESSAGE);
    }
    nSel = ChangedPosition(dlg.m_comboDND, stored.m_DNDStatus);
    if (nSel != CB_ERR) {
        row.m_newStatus = static_cast<BYTE>(nSel);
        queue(schema::kDnd, IDC_STATIC_DND);
    }
    // The stored room status is a code's text; the command carries its position.
    nSel = dlg.m_comboRoomStatus.GetCurSel();
    if (nSel != CB_ERR) {
        CString strItem;
        dlg.m_comboRoomStatus.GetLBText(nSel, strItem);
        if (strItem.Compare(stored.m_RoomStatus) != 0) {
            row.m_newStatus = static_cast<BYTE>(nSel);
            queue(schema::kRoomStatus, IDC_STATIC_ROOMSTATUS);
        }
    }

    // An empty text field never writes a row: no property is cleared here.
    CString strText = ChangedText(dlg.m_editKeyword, stored.m_Keyword);
    if (!strText.IsEmpty()) {
        row.m_newStatus = 1;
        row.m_comment = strText;
        queue(schema::kKeyword, IDC_STATIC_KEYWORD);
    }
    strText = ChangedText(dlg.m_editWakeup, stored.m_WakeupTime.Format(WAKEUP_TIME_FORMAT));
    if (!strText.IsEmpty()) {
        row.m_comment = strText;
        queue(schema::kWakeup, IDC_STATIC_WAKEUP);
    }
    strText = ChangedText(dlg.m_editNewRoom, strMaincode);
    if (!strText.IsEmpty()) {
        row.m_comment = strText;
        queue(schema::kChangeRoom, IDC_STATIC_NEWROOM);
    }
    // Nothing stored is compared with the information text.
    dlg.m_editMessage.GetWindowText(strText);
    if (!strText.IsEmpty()) {
        row.m_comment = strText;
        queue(schema::kInformation, IDC_STATIC_INFO);
    }

    if (bLockedOut)
        AfxMessageBox(LockedOutText(dlg, strLocked, queued, notQueued), MB_OK);
}

} // namespace

void CFuncSet::OnOKClicked()
{
    // Checking the pass word and writing the rows can take a while, the more
    // so when another program holds the database: the desk shows it waits.
    CWaitCursor wait;

    // The pass word lives only in this wiping holder, and only until the check.
    CSecretString password;
    {
        CString strTyped;
        m_editPassword.GetWindowText(strTyped);
        password = CSecretString(strTyped.GetString(), static_cast<size_t>(strTyped.GetByteLength()));
        strTyped.SecureEmpty();
    }
    CPhCtlSet row(NULL);  // the row buffer: never opened, it carries one row at a time
    CString strMaincode;
    m_comboMaincode.GetWindowText(strMaincode);

    // After a failed opening the sets are closed: nothing is queried or written.
    if (m_pRoomSet->IsOpen() && m_pCtlSet->IsOpen()) {
        BOOL bFound = FALSE;
        try {
            FilterByMaincode(*m_pRoomSet, strMaincode);
            m_pRoomSet->Requery();
            bFound = !m_pRoomSet->IsEOF();
        } catch (const CDBException& e) {
            e.ReportError();
        }

        CString strOperator;
        m_editOperator.GetWindowText(strOperator);
        BOOL bAccepted = FALSE;
        if (bFound) {
            try {
                bAccepted = OperatorAccepted(m_pDatabase, strOperator, password);
            } catch (const CDBException& e) {
                e.ReportError();
                bFound = FALSE;
            }
            password.Clear();
            if (bFound && !bAccepted)
                MessageBox(AfxGB2312ToUtf8(szOperatorRefused), AfxGB2312ToUtf8(szNoticeCaption), MB_OK);
        }

        if (bAccepted)
            QueueChangedProperties(*this, *m_pRoomSet, strMaincode, strOperator, row);
    }
    password.Clear();

    CloseIfOpen(*m_pRoomSet);
    CloseIfOpen(*m_pCtlSet);
    CloseIfOpen(*m_pLevelSet);
    CDialog::OnOK();
}

int CFuncSet::AddRecToPhCtl(const CRecordset* pRecord)
{
    return AppendCommandRow(*m_pCtlSet, pRecord) == appendDone ? TRUE : FALSE;
}
