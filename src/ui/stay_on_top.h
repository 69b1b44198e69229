#pragma once
// Keeping a top-level window above the others without touching its window flags.
//
// Changing Qt::WindowStaysOnTopHint on an X11 window makes Qt's platform layer re-create the
// native window the next time it is shown as a top-level window. That destroys every native
// child window with it (the engine's video window among them) while Qt keeps using their old
// ids, so the engine draws into nothing and opens a window of its own at the next start. On
// X11 the window manager's "above" state is therefore set directly (EWMH _NET_WM_STATE);
// elsewhere (offscreen, native Wayland) the flag is used. User-interface thread only.
class QWindow;

namespace kvelo {

// Asks for the window to stay above others (or not). A window without its native window yet
// is left alone (the caller applies the rule again later, as the main timer does).
void SetStaysOnTop(QWindow* window, bool onTop);

}  // namespace kvelo
