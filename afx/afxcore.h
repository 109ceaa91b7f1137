// The class library's basic services: types, texts, times, objects, trace.
#pragma once

#include <afx/core/AfxTypes.h>
#include <afx/core/CString.h>
#include <afx/core/CTime.h>
#include <afx/core/COleDateTime.h>
#include <afx/core/CObject.h>
#include <afx/core/Trace.h>
#include <afx/core/CodePage.h>
#include <afx/core/MessageBox.h>
