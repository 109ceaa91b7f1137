// Conversion between the Simplified Chinese code page (GB2312) and UTF-8.
#pragma once

#include <afx/core/CObject.h>
#include <afx/core/CString.h>

#include <string>
#include <utility>

// Raised when a text cannot be converted: a byte sequence that is not valid
// in the source code page, or a character the target code page lacks. One
// of the class library's exceptions: a message handler that lets it escape
// has it reported, and the dialog goes on.
class CCodePageError : public CException {
    DECLARE_DYNAMIC(CCodePageError)
public:
    explicit CCodePageError(CString strMessage) : m_strMessage(std::move(strMessage)) {}
    CString GetMessageText() const override { return m_strMessage; }

private:
    CString m_strMessage;
};

// TRUE when the bytes are well-formed UTF-8: no stray or missing
// continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
// A zero byte is well-formed; callers that refuse it say so themselves.
BOOL AfxIsUtf8(const char* pch, size_t nLength);
inline BOOL AfxIsUtf8(const std::string& bytes) { return AfxIsUtf8(bytes.data(), bytes.size()); }

// TRUE when the bytes can be shown as they are: well-formed UTF-8 without a
// zero byte. One pass over the bytes, as AfxIsUtf8.
BOOL AfxIsPlainText(const char* pch, size_t nLength);
inline BOOL AfxIsPlainText(const std::string& bytes)
{
    return AfxIsPlainText(bytes.data(), bytes.size());
}

// A stored text as a person can read it, always UTF-8 without a zero byte:
// plain text (AfxIsPlainText) as it is; else, when all of it decodes as
// GB2312 (what older programs stored), the decoded text; else the text with
// each byte that is not part of a UTF-8 character, and each zero byte,
// written as \xHH ("\xC3(" for C3 28, "80\x00 1" for 38 30 00 20 31), so
// that nothing is hidden behind a replacement character or cut off at a zero.
CString AfxReadableText(const std::string& bytes);

// Decodes GB2312 bytes (up to the first zero byte, or all of them) into UTF-8.
CString AfxGB2312ToUtf8(const std::string& gbBytes);
// Encodes UTF-8 text as GB2312 bytes.
std::string AfxUtf8ToGB2312(const CString& text);
