#include "private/DialogFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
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

// Whether the template is drawn in the system font: it names no font, or
// names "System".
bool UsesSystemFont(const CDialogTemplate& tmpl)
{
    return !(tmpl.dwStyle & DS_SETFONT) || tmpl.strFaceName.CompareNoCase("System") == 0;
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
    if (UsesSystemFont(tmpl)) {
        // The system font is no scalable face but one raster font, the same
        // whatever size a template names; on a Chinese desk its characters
        // sit in cells 8 pixels wide (16 for a Chinese one) and 16 high at
        // 96 dots per inch. Those are its average Latin letter and its
        // height, and so the units the template was laid out in. The face
        // that draws the texts here is smaller than that cell.
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        const qreal dpiX = pScreen ? pScreen->logicalDotsPerInchX() : 96.0;
        const qreal dpiY = pScreen ? pScreen->logicalDotsPerInchY() : 96.0;
        metrics.nBaseX = qRound(8 * dpiX / 96.0);
        metrics.nBaseY = qRound(16 * dpiY / 96.0);
        return metrics;
    }
    // As Windows measures a scalable dialog font: the average width of the
    // Latin letters, rounded, and the character height.
    const QFontMetrics fm(metrics.font);
    metrics.nBaseX = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    metrics.nBaseY = fm.height();
    return metrics;
}
