// A stand-in browser for the tests: sleeps until ended. --ignore-term ignores the quit signal;
// without it the signal ends it with exit code 3 (so a test can tell it apart from a polite close).
// --window shows an X window carrying its PID and exits 0 when asked to close it.
// --ready FILE is written once it is set up.
#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void onTerm(int) { _exit(3); }

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

int runWindow(const std::string& ready) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 4;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, window);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!ready.empty()) std::ofstream(ready) << "ready";
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                std::free(event);
                xcb_disconnect(c);
                return 0;
            }
        }
        std::free(event);
    }
    return 5;
}

}  // namespace

int main(int argc, char** argv) {
    bool ignoreTerm = false;
    bool window = false;
    std::string ready;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ignore-term") ignoreTerm = true;
        else if (arg == "--window") window = true;
        else if (arg == "--ready" && i + 1 < argc) ready = argv[++i];
    }
    signal(SIGTERM, ignoreTerm ? SIG_IGN : onTerm);
    if (window) return runWindow(ready);
    if (!ready.empty()) std::ofstream(ready) << "ready";
    for (;;) pause();
}
