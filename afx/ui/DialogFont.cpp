#include "private/DialogFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <afx/ui/DialogUnits.h>
#include <afx/ui/WindowStyles.h>

namespace {

// Windows' own dialog faces, which no Linux desk has: they become the CJK
// face, so that the Chinese texts render.
bool IsWindowsDialogFace(const QString& face)
{
    static const char* const kFaces[] = {"System", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif",
                                         "Microsoft Sans Serif", "Tahoma", "Segoe UI", "Fixedsys",
                                         "Terminal", "SimSun", "NSimSun", "\xe5\xae\x8b\xe4\xbd\x93",
                                         "\xe6\x96\xb0\xe5\xae\x8b\xe4\xbd\x93"};
    for (const char* pszFace : kFaces) {
        if (face.compare(QString::fromUtf8(pszFace), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QFont DialogFont(const CDialogTemplate& tmpl)
{
    const bool bSetFont = (tmpl.dwStyle & DS_SETFONT) != 0;
    const QString face = bSetFont ? QString::fromUtf8(tmpl.strFaceName.GetString()) : QString();
    // 0x7FFF asks for the message-box font; the system font is 10 points.
    const int nPoints = bSetFont && tmpl.wPointSize != 0 && tmpl.wPointSize != 0x7FFF ? tmpl.wPointSize : 10;
    QStringList families;
    if (!face.isEmpty() && !IsWindowsDialogFace(face) && QFontDatabase::hasFamily(face))
        families << face;
    families << QStringLiteral("WenQuanYi Micro Hei");
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(nPoints);
    return font;
}

} // namespace

int CDialogMetrics::ToPixelsX(int x) const
{
    return AfxDialogUnitsToPixelsX(x, nBaseX);
}

int CDialogMetrics::ToPixelsY(int y) const
{
    return AfxDialogUnitsToPixelsY(y, nBaseY);
}

QRect CDialogMetrics::ToPixels(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

CDialogMetrics AfxDialogMetrics(const CDialogTemplate& tmpl)
{
    CDialogMetrics metrics;
    metrics.font = DialogFont(tmpl);
    // The dialog's base units, as Windows measures a dialog font: the
    // average width of the Latin letters, rounded, and the line height.
    const QFontMetrics fm(metrics.font);
    metrics.nBaseX = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    metrics.nBaseY = fm.height();
    return metrics;
}
