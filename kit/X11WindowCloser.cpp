/*
 * Asks every window of one process to close as a close button would, over a short-lived XCB
 * connection. The helpers intern atoms, list a window's children, check the map state and read
 * _NET_WM_PID. Each of them answers empty or false when the server gives no reply, so a failed
 * request only skips that window. closeWindowsOf() gathers the root's children and grandchildren
 * on each screen and keeps those with the matching PID that are viewable. It sends each one a
 * WM_PROTOCOLS client message naming WM_DELETE_WINDOW, then waits for one round trip before
 * disconnecting.
 */
#include "kit/X11WindowCloser.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kit {

namespace {

// XCB replies are malloc'd buffers owned by the caller, so a Reply frees each one with free() when
// it leaves scope.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // only_if_exists is 1, so a name the server has never interned gives XCB_ATOM_NONE instead of
    // creating the atom. A NONE atom stops closeWindowsOf() from sending anything.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Copies the child ids out while `tree` still holds the reply buffer they point into.
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool belongsTo(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom, pid_t pid) {
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // The request asks for one 32-bit CARDINAL at offset 0. A window without the property, or with
    // one of another shape, fails these checks and counts as not the process's.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4) {
        return false;
    }
    const auto value = *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    return static_cast<pid_t>(value) == pid;
}

}  // namespace

int X11WindowCloser::closeWindowsOf(pid_t pid) {
    const char* display = std::getenv("DISPLAY");
    // Without a display name there is nothing to connect to, and a PID of 0 or below cannot be any
    // window's owner.
    if (!display || !*display || pid <= 0) {
        return 0;
    }
    int screenNumber = 0;
    // xcb_connect hands back a connection in an error state rather than null on failure. That
    // connection still has to be disconnected to free it.
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) {
            xcb_disconnect(connection);
        }
        return 0;
    }
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    int asked = 0;
    // All three atoms are needed to recognise and ask a window. If any is missing, the loop is
    // skipped and 0 is returned.
    if (pidAtom != XCB_ATOM_NONE && protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE) {
        for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
             xcb_screen_next(&it)) {
            std::vector<xcb_window_t> candidates;
            // Only two levels are searched, so a client window nested deeper inside a frame is not
            // found.
            for (const xcb_window_t top : childrenOf(connection, it.data->root)) {
                candidates.push_back(top);
                // Under a window manager the program's window sits inside the manager's frame.
                for (const xcb_window_t inner : childrenOf(connection, top)) {
                    candidates.push_back(inner);
                }
            }
            for (const xcb_window_t window : candidates) {
                if (!belongsTo(connection, window, pidAtom, pid) || !isViewable(connection, window)) {
                    continue;
                }
                // Value-initialised, so the unused data words are zero. data32[0] names the
                // protocol and data32[1] carries its timestamp.
                xcb_client_message_event_t message{};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = window;
                message.type = protocols;
                message.data.data32[0] = deleteWindow;
                message.data.data32[1] = XCB_CURRENT_TIME;
                // No propagation and an empty event mask deliver the message to the client that
                // created `window`.
                xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
                // Counts the messages sent, not windows that actually closed: a program may refuse
                // or ask for confirmation.
                ++asked;
            }
        }
    }
    // A round trip: the server has handled the requests before the connection closes (a close
    // right after a flush can drop them on a busy server).
    Reply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return asked;
}

}  // namespace kit
