// The dialog font and the dialog units measured on it.
#pragma once

#include <QFont>
#include <QRect>

#include <afx/module/DialogTemplate.h>

struct CDialogMetrics {
    QFont font;
    int nBaseX = 0;  // the font's average character width, in pixels
    int nBaseY = 0;  // the font's character height, in pixels

    int ToPixelsX(int x) const;
    int ToPixelsY(int y) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;
};

// The font the template asks for, as a Linux desk has it, and its units.
CDialogMetrics AfxDialogMetrics(const CDialogTemplate& tmpl);
