/*
 * Runs a modal dialog from a resource template or from one held in memory. DoModal obtains the
 * template and list data, builds a CDialogHost on the stack and publishes it in Impl::pHost for
 * the length of the run. OnInitDialog, EndDialog and the OK and Cancel handlers work through that
 * pointer, and a null pHost means that no run is in progress. The result given to EndDialog
 * travels through the host back to DoModal's caller.
 */
#include <afx/ui/CDialog.h>

#include <QApplication>

#include <afx/core/CodePage.h>
#include <afx/core/Trace.h>
#include <afx/module/AfxModule.h>
#include <afx/ui/WindowStyles.h>

#include "private/ComboWindow.h"
#include "private/DialogHost.h"

#include <optional>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

// A button's click with code 0 is also a command: OK and Cancel reach the
// virtual OnOK and OnCancel unless a derived map takes them first.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

struct CDialog::Impl {
    std::optional<CDialogTemplate> indirect;      // InitModalIndirect's template
    std::vector<CDlgInitEntry> indirectInit;
    std::vector<CDlgInitEntry> init;              // the list data of the current run
    CDialogHost* pHost = nullptr;                 // the current run
};

namespace {

// Reads template nId and its list data from the registered modules; the
// list data comes from the module that holds the template.
bool LoadTemplate(UINT nId, CDialogTemplate& tmpl, std::vector<CDlgInitEntry>& init)
{
    // One try block covers both reads, so malformed list data fails the load just as a malformed
    // template does.
    try {
        const AFX_RESOURCE res = AfxFindResource(RT_DIALOG, nId);
        if (!res.pData) {
            TRACE("CDialog::DoModal: no dialog template %u in the registered modules\n", nId);
            return false;
        }
        tmpl = AfxReadDialogTemplate(res.pData, res.nSize);
        const AFX_RESOURCE initRes = AfxFindResourceInModule(res.hModule, RT_DLGINIT, nId);
        // A dialog without list data is normal and gets an empty list.
        init = initRes.pData ? AfxReadDlgInit(initRes.pData, initRes.nSize) : std::vector<CDlgInitEntry>();
    } catch (const CResourceFormatError& e) {
        TRACE("CDialog::DoModal: dialog template %u: %s\n", nId, e.what());
        return false;
    }
    return true;
}

// Sends each list-data record to its control: a code-page text added to a
// combo box.
bool ExecuteDlgInit(CDialogHost& host, const std::vector<CDlgInitEntry>& init)
{
    const WORD kComboAddString16 = CB_ADDSTRING_DLGINIT;  // as 16-bit resource compilers wrote it
    for (const CDlgInitEntry& entry : init) {
        if (entry.wMessage != kComboAddString16 && entry.wMessage != CB_ADDSTRING) {
            TRACE("dialog list data: message %#x for control %u is not handled\n", entry.wMessage,
                  entry.wControlId);
            // An unknown message is skipped and the rest still run, whereas a wrong control or
            // undecodable text below gives up on the whole list.
            continue;
        }
        // The cast also yields null when FindControl does, so a missing control and one of another
        // kind take the same path.
        auto* pCombo = dynamic_cast<CComboWindow*>(host.FindControl(entry.wControlId));
        if (!pCombo) {
            TRACE("dialog list data: control %u is no combo box\n", entry.wControlId);
            return false;
        }
        CString strItem;
        try {
            strItem = AfxGB2312ToUtf8(entry.data);
        } catch (const CCodePageError& e) {
            TRACE("dialog list data for control %u: %s\n", entry.wControlId, e.what());
            return false;
        }
        if (pCombo->AddString(strItem) == CB_ERR)
            return false;
    }
    return true;
}

} // namespace

CDialog::CDialog() : m_nIDHelp(0), m_pParentWnd(nullptr), m_pImpl(std::make_unique<Impl>()) {}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd), m_pImpl(std::make_unique<Impl>())
{
}

CDialog::~CDialog() = default;

BOOL CDialog::InitModalIndirect(const CDialogTemplate& tmpl, const std::vector<CDlgInitEntry>& init,
                                CWnd* pParentWnd)
{
    // Keeps copies, which take precedence over m_nIDHelp in DoModal from now on. A null pParentWnd
    // leaves the parent given to the constructor in place.
    m_pImpl->indirect = tmpl;
    m_pImpl->indirectInit = init;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    // Guards against a nested call from one of the dialog's own handlers, which would overwrite
    // the running host's pointer.
    if (m_pImpl->pHost) {
        TRACE("CDialog::DoModal: the dialog is running already\n");
        return -1;
    }
    CDialogTemplate tmpl;
    std::vector<CDlgInitEntry> init;
    if (m_pImpl->indirect) {
        // Copied rather than moved, so that the same object can run again.
        tmpl = *m_pImpl->indirect;
        init = m_pImpl->indirectInit;
    } else if (!LoadTemplate(m_nIDHelp, tmpl, init)) {
        return -1;
    }
    // A plain QCoreApplication fails this cast too, as widgets need a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        TRACE("CDialog::DoModal: no user interface; CWinApp::InitApplication starts it\n");
        return -1;
    }

    // Owned by the parent's dialog, else by the dialog that runs now.
    QWidget* pOwner = m_pParentWnd && m_pParentWnd->m_hWnd ? m_pParentWnd->m_hWnd->Widget() : nullptr;
    if (!pOwner)
        pOwner = QApplication::activeModalWidget();

    CDialogHost host(*this, tmpl, pOwner);
    // Declared after host and so destroyed before it, on return or on an exception: pHost is
    // cleared while the host still exists and cannot be left dangling.
    struct CRun {
        Impl& impl;
        ~CRun()
        {
            impl.pHost = nullptr;
            impl.init.clear();
        }
    } run{*m_pImpl};
    // Must be set before OnInitDialog, which like EndDialog refuses to work without it.
    m_pImpl->pHost = &host;
    m_pImpl->init = std::move(init);
    SubclassWindow(host.DialogWindow());

    BOOL bSetFocus = FALSE;
    host.RunHandler("OnInitDialog", [&] { bSetFocus = OnInitDialog(); });
    // OnInitDialog may have ended the dialog already, for example with -1 after bad list data; the
    // event loop is then not entered and the result is returned directly.
    if (!host.IsEnded()) {
        if (bSetFocus)
            host.FocusFirstTabStop();
        host.Exec();
    }
    // Raised here, outside the event loop. Unwinding destroys run and host before the caller's
    // handler gets the exception.
    if (std::exception_ptr pException = host.TakeException())
        std::rethrow_exception(pException);
    return host.Result();
}

void CDialog::EndDialog(int nResult)
{
    if (!m_pImpl->pHost) {
        TRACE("CDialog::EndDialog: the dialog is not running\n");
        return;
    }
    m_pImpl->pHost->EndModal(nResult);
}

BOOL CDialog::OnInitDialog()
{
    if (!m_pImpl->pHost) {
        TRACE("CDialog::OnInitDialog: the dialog is not running\n");
        return FALSE;
    }
    // List data goes in before UpdateData, so that combo boxes have their items when values move
    // to the controls. An override that skips this base method gets neither step.
    if (!ExecuteDlgInit(*m_pImpl->pHost, m_pImpl->init)) {
        TRACE("CDialog::OnInitDialog: the dialog's list data could not be added\n");
        EndDialog(-1);
        return FALSE;
    }
    if (!UpdateData(FALSE)) {
        TRACE("CDialog::OnInitDialog: UpdateData failed\n");
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK()
{
    // TRUE moves values from the controls to the members; on failure the user can correct the
    // input and try again.
    if (!UpdateData(TRUE)) {
        TRACE("CDialog::OnOK: UpdateData failed; the dialog stays up\n");
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    // Skips UpdateData, so this path does not copy the controls' contents to the members.
    EndDialog(IDCANCEL);
}
