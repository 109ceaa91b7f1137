// The widgets behind the layer's windows, for code that knows Qt: the layer
// itself and its tests. The extension library never includes this header.
#pragma once

#include <afx/ui/CWnd.h>

class QWidget;

// The Qt widget that draws the window; null for a null or released handle.
QWidget* AfxWidgetFromHandle(HWND hWnd);
// The window that the widget (or the nearest ancestor within its top-level
// window) draws; null for a widget outside the layer.
HWND AfxHandleFromWidget(const QWidget* pWidget);
