// Internal to libafx: keeping connection passwords out of messages and out
// of freed memory.
#pragma once

#include <afx/core/CString.h>

#include <string>

namespace afxdb {

// Replaces every PWD=... / PASSWORD=... value in a connection text or a
// message with ***, and every occurrence of pszSecret (when not empty).
CString ScrubSecrets(const CString& strText, const char* pszSecret = nullptr);

// Overwrites a text that held a secret before its memory is given back.
void WipeText(std::string& text) noexcept;

} // namespace afxdb
