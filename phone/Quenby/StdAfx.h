// StdAfx.h: the class-library headers every unit of the library uses.
#pragma once

#include <afx/afxcore.h>
#include <afx/afxdb.h>
#include <afx/afxwin.h>
#include <afx/core/PassHash.h>
