// The exception raised for compiled resources whose bytes do not form the
// record they should: a .res image, a dialog template or its list data.
#pragma once

#include <afx/core/CObject.h>

#include <utility>

class CResourceFormatError : public CException {
    DECLARE_DYNAMIC(CResourceFormatError)
public:
    explicit CResourceFormatError(CString strMessage) : m_strMessage(std::move(strMessage)) {}
    CString GetMessageText() const override { return m_strMessage; }

private:
    CString m_strMessage;
};
