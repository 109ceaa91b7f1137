// What a handler of the program shows in its edit fields and combo boxes
// reaches the widgets once, when the handler returns.
//
// A handler that clears a form and then fills it in (as picking an
// extension does) would otherwise have Qt lay every text out twice, and the
// list's edit part lose and regain its selection. Nothing is drawn while a
// handler runs, so the operator sees the same form either way; what differs
// is only what Qt has to do. The window keeps the state it was given and
// answers every question about it from there; its widget receives it:
// - when the outermost handler returns (or throws);
// - before a modal loop starts (a message box, a nested dialog), which lets
//   the screen be drawn while the handler waits;
// - before the widget handles an event of its own, so that a focus change
//   or a key in the middle of a handler works on current state;
// - before any call that reads or changes what only the widget knows (the
//   caret, the selection in the text).
// Outside handlers every change goes to the widget at once, as before.
#pragma once

struct HWND__;

class CDeferredUpdates {
public:
    // True while a handler runs and no modal loop of its own is up.
    static bool Deferring();
    // Records that pWindow holds state its widget does not show yet; its
    // ApplyDeferred is called once, at the latest when the handler ends.
    static void Add(HWND__* pWindow);
    // Forgets pWindow, whose widget is going.
    static void Remove(HWND__* pWindow);
    // Hands every recorded window's state to its widget.
    static void ApplyAll();

    // A handler runs for the life of the object.
    class CHandlerScope {
    public:
        CHandlerScope();
        ~CHandlerScope();
        CHandlerScope(const CHandlerScope&) = delete;
        CHandlerScope& operator=(const CHandlerScope&) = delete;
    };

    // A modal loop runs for the life of the object: the widgets show every
    // change first, and handlers that run inside the loop defer on their own.
    class CModalLoop {
    public:
        CModalLoop();
        ~CModalLoop();
        CModalLoop(const CModalLoop&) = delete;
        CModalLoop& operator=(const CModalLoop&) = delete;

    private:
        int m_nOuterDepth;
    };
};
