// The frame a window manager gives the layer's modal windows.
#pragma once

class QWidget;

// Qt window flags of a modal-frame window: a caption, and with bCloseBox the
// system menu's close; no minimise, maximise or sizing.
#include <QtCore/qnamespace.h>
Qt::WindowFlags AfxModalFrameFlags(bool bCloseBox);

// Tells the window manager what the frame of a fixed-size modal window
// offers, before the window is first shown: move and close, no sizing,
// minimising or maximising. Qt's own hints always offer sizing; on X the
// Motif hints are written again here. Does nothing on other platforms.
void AfxDeclareModalFrame(QWidget* pWindow, bool bCloseBox);
