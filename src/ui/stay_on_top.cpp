/*
 * Switches a window's "above" state on X11 through Qt's own server connection, and falls back to
 * the Qt window flag where there is no such connection. SetStaysOnTop first reads the window's
 * current state list and returns when it already agrees with the request, so it can be called
 * again and again. A visible window is changed by a message to the root window, a hidden one by
 * rewriting its property. The helpers wait for the server's reply, copy what they need and free
 * it.
 */
#include "ui/stay_on_top.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kvelo {
namespace {

// EWMH client-message actions.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

// The 0 means "create the atom if it does not exist", so XCB_ATOM_NONE comes back only when the
// request itself failed.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(strlen(name)), name),
      nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

// The list is empty both when the property is missing and when the request fails; the caller then
// takes the window as not being above.
std::vector<xcb_atom_t> StateAtoms(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_atom_t state) {
  std::vector<xcb_atom_t> atoms;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
  if (!reply) return atoms;
  if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The length is in bytes and an atom takes four, so 12 bytes give three atoms. The copy must
    // be made before the reply is freed, because data points into it.
    atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  free(reply);
  return atoms;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  xcb_query_tree_reply_t* reply =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  if (!reply) return XCB_WINDOW_NONE;
  const xcb_window_t root = reply->root;
  free(reply);
  return root;
}

}  // namespace

void SetStaysOnTop(QWindow* window, bool onTop) {
  // This test must come before winId(), which would otherwise create the native window.
  if (!window || !window->handle()) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) {
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
      window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    return;
  }
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t above = InternAtom(connection, "_NET_WM_STATE_ABOVE");
  const xcb_atom_t staysOnTop = InternAtom(connection, "_NET_WM_STATE_STAYS_ON_TOP");
  if (state == XCB_ATOM_NONE || above == XCB_ATOM_NONE) return;
  // The property is read each time: Qt rewrites it from its own flags whenever it maps the
  // window, and the window manager changes it for mapped windows.
  std::vector<xcb_atom_t> atoms = StateAtoms(connection, id, state);
  // Both sides are yes/no: with the atom absent and onTop false, false == false returns without
  // sending anything.
  if ((std::find(atoms.begin(), atoms.end(), above) != atoms.end()) == onTop) return;
  if (window->isVisible()) {
    // A mapped window's state belongs to the window manager: ask it.
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = onTop ? kStateAdd : kStateRemove;
    message.data.data32[1] = above;
    message.data.data32[2] = staysOnTop;
    message.data.data32[3] = kSourceApplication;
    xcb_send_event(connection, 0, RootOf(connection, id),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else {
    // An unmapped window carries the state into its next mapping.
    atoms.erase(
        std::remove_if(atoms.begin(), atoms.end(),
                       [&](xcb_atom_t atom) { return atom == above || atom == staysOnTop; }),
        atoms.end());
    if (onTop) {
      atoms.push_back(above);
      if (staysOnTop != XCB_ATOM_NONE) atoms.push_back(staysOnTop);
    }
    // The whole property is replaced, so the list has to carry the window's other states along
    // with this one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
  }
  // No reply is awaited after the send or the property change, so without a flush the request
  // could stay in the connection's buffer.
  xcb_flush(connection);
}

}  // namespace kvelo
