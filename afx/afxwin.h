// The class library's windows: modules, dialogs, controls, message maps and
// the application object, on top of the basic services.
#pragma once

#include <afx/afxcore.h>
#include <afx/module/AfxModule.h>
#include <afx/ui/WindowStyles.h>
#include <afx/module/DialogTemplate.h>
#include <afx/ui/DialogUnits.h>
#include <afx/ui/CCmdTarget.h>
#include <afx/ui/CWnd.h>
#include <afx/ui/Controls.h>
#include <afx/ui/CDialog.h>
#include <afx/ui/CWinApp.h>
#include <afx/ui/CWaitCursor.h>
