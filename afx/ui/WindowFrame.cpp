/*
 * Gives a modal dialog a titled frame that offers no resizing, with or without a close box.
 * AfxModalFrameFlags expresses this in Qt's window flags, while AfxDeclareModalFrame writes it to
 * the X11 window as a property and does nothing on other platforms. Both need the same bCloseBox
 * to agree.
 */
#include "private/WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// _MOTIF_WM_HINTS, as window managers read it.
const uint32_t kMwmHintsFunctions = 1u << 0;
const uint32_t kMwmHintsDecorations = 1u << 1;
const uint32_t kMwmFuncMove = 1u << 2;
const uint32_t kMwmFuncClose = 1u << 5;
const uint32_t kMwmDecorBorder = 1u << 1;
const uint32_t kMwmDecorTitle = 1u << 3;
const uint32_t kMwmDecorMenu = 1u << 4;

xcb_atom_t InternAtom(xcb_connection_t* pConnection, const char* pszName)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName);
    // The caller owns an xcb reply and must release it with free; a failed request gives null,
    // returned as XCB_ATOM_NONE.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> pReply(
        xcb_intern_atom_reply(pConnection, cookie, nullptr), &std::free);
    return pReply ? pReply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

Qt::WindowFlags AfxModalFrameFlags(bool bCloseBox)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (bCloseBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

void AfxDeclareModalFrame(QWidget* pWindow, bool bCloseBox)
{
    if (!pWindow || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* pConnection = pX11 ? pX11->connection() : nullptr;
    if (!pConnection)
        return;
    const xcb_window_t window = static_cast<xcb_window_t>(pWindow->winId());  // creates it, unmapped
    const xcb_atom_t atom = InternAtom(pConnection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    // The first element says that the next two are valid. With a close box the values are 3, 36,
    // 26, 0, 0; without one they are 3, 4, 10, 0, 0.
    const uint32_t hints[5] = {
        kMwmHintsFunctions | kMwmHintsDecorations,
        kMwmFuncMove | (bCloseBox ? kMwmFuncClose : 0u),
        kMwmDecorBorder | kMwmDecorTitle | (bCloseBox ? kMwmDecorMenu : 0u),
        0,
        0,
    };
    xcb_change_property(pConnection, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5, hints);
    // xcb only queues the request; flushing sends it without waiting for later traffic.
    xcb_flush(pConnection);
}
