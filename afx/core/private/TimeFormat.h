// The strftime rendering that CTime::Format and COleDateTime::Format share.
#pragma once

#include <afx/core/CString.h>

#include <ctime>

// Renders a broken-down time with strftime codes, however long the result.
CString AfxFormatTime(const char* pszFormat, const std::tm& tm);
