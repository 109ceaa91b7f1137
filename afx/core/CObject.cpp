/*
 * Class queries walk a chain of static CRuntimeClass records linked by base pointers, starting
 * from whatever the virtual GetRuntimeClass returns. Dump output passes through CDumpContext,
 * where numbers are turned into text first, so that one text insertion alone chooses between the
 * stream and the trace. The exception methods get their text from the virtual GetMessageText on
 * each call and differ in where they deliver it.
 */
#include <afx/core/CObject.h>
#include <afx/core/MessageBox.h>
#include <afx/core/Trace.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // The walk begins at the class itself, so a class counts as derived from itself. A null
    // pBaseClass matches nothing, since the loop ends before it would compare null.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

void CObject::AssertValid() const
{
    // Nothing to check at this level; derived classes check their own state.
}

void CObject::Dump(CDumpContext& dc) const
{
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << CString::FormatV("%p", static_cast<const void*>(this)) << "\n";
}

CDumpContext afxDump;

CDumpContext& CDumpContext::operator<<(const char* psz)
{
    if (!psz)
        return *this;
    if (m_pStream)
        *m_pStream << psz;
    else
        AfxTraceText(psz);
    return *this;
}

CDumpContext& CDumpContext::operator<<(long n)
{
    return *this << CString::FormatV("%ld", n).GetString();
}

void AfxAssertFailed(const char* file, int line, const char* expr)
{
    TRACE("assertion failed: %s at %s:%d\n", expr, file, line);
    std::abort();
}

IMPLEMENT_DYNAMIC(CException, CObject)

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    CString text = GetMessageText();
    // One byte is kept back for the terminator. With nMaxError 5 and the five-byte text "ab年", n
    // starts at 4, steps back over two continuation bytes and ends at 2, giving "ab".
    size_t n = std::min<size_t>(static_cast<size_t>(text.GetByteLength()), nMaxError - 1);
    // A cut text ends on a whole character, so that it stays valid UTF-8.
    if (n < static_cast<size_t>(text.GetByteLength()))
        while (n > 0 && (static_cast<unsigned char>(text.GetString()[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(lpszError, text.GetString(), n);
    lpszError[n] = '\0';
    return TRUE;
}

int CException::ReportError(UINT nType, UINT /*nMessageID*/) const
{
    return AfxMessageBox(GetMessageText(), nType);
}

const char* CException::what() const noexcept
{
    // Building the text can throw, which must not leave a noexcept function. The member string
    // keeps the returned pointer alive after the temporary is gone, until the next what() call
    // replaces it.
    try {
        m_strWhat = GetMessageText().str();
    } catch (...) {
        return "exception";
    }
    return m_strWhat.c_str();
}
