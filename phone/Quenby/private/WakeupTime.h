// The wakeup field's check, shared by the dialog and its tests; not part of
// what the library exports.
#pragma once

#include <afx/afxcore.h>

// TRUE when the text reads, in the user's default locale, as a date and
// time in the years 1971 to 2037.
BOOL ParseWakeupTime(const CString& strText);
