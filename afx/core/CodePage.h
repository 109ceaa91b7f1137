// Conversion between the Simplified Chinese code page (GB2312) and UTF-8.
#pragma once

#include <afx/core/CString.h>

#include <stdexcept>
#include <string>

// Raised when a text cannot be converted: a byte sequence that is not valid
// in the source code page, or a character the target code page lacks.
class CCodePageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes GB2312 bytes (up to the first zero byte, or all of them) into UTF-8.
CString AfxGB2312ToUtf8(const std::string& gbBytes);
// Encodes UTF-8 text as GB2312 bytes.
std::string AfxUtf8ToGB2312(const CString& text);
