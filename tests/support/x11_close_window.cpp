// x11-close-window WINDOW
//
// Asks a top-level window to close the way a window manager does when the user clicks its close
// button: a WM_DELETE_WINDOW client message. WINDOW is an X window id (decimal or 0x-hex) or the
// exact title of one mapped window. Exits 0 once the message is delivered to the X server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "desktop/c_handle.h"

namespace {

using DisplayPtr = desktop::CHandle<XCloseDisplay>;
// Xlib allocates property data, names and lists for the caller, who must release them with XFree.
// Holding them here frees them on early returns too.
template <class T>
using XPtr = desktop::CHandle<XFree, T>;

// Xlib has no error return for most requests, so the handler leaves the latest code here and main
// reads it at chosen points. Zero means that no error has arrived since the start or the last
// reset.
int x_error_code = 0;
// Xlib's default handler prints the error and ends the process. This one lets the program go on
// and report in its own words; Xlib ignores the returned value.
int record_x_error(Display*, XErrorEvent* event) {
  x_error_code = event->error_code;
  return 0;
}

// Base 0 lets the prefix pick the radix, so "26" and "0x1a" both give 26. The whole text must
// parse and zero is refused, since it stands for None. A title made only of digits is therefore
// read as an id.
std::optional<Window> parse_window_id(const char* text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value == 0) return std::nullopt;
  return static_cast<Window>(value);
}

// Prefers the UTF-8 title and falls back to the older WM_NAME property. A window with neither
// gives nullopt, which never equals a searched title, not even an empty one.
std::optional<std::string> title_of(Display* display, Window window) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* raw = nullptr;
  // The length is counted in 32-bit units, so 4096 reads at most 16384 bytes of title.
  if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count,
                         &remaining, &raw) == Success &&
      raw != nullptr) {
    XPtr<unsigned char> data(raw);
    // The type and format must match before count can be used as a number of bytes. On a mismatch
    // the data is freed at the end of the block and the fallback is tried.
    if (type == utf8 && format == 8) return std::string(reinterpret_cast<char*>(data.get()), count);
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    XPtr<char> owned(name);
    return std::string(owned.get());
  }
  return std::nullopt;
}

// IsViewable also requires the ancestors to be mapped, so a mapped window inside an unmapped one
// does not count.
bool is_mapped(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Every mapped window titled `title`, anywhere below `parent` (a window manager would have
// reparented the clients into frames).
void find_titled(Display* display, Window parent, const std::string& title, std::vector<Window>& found) {
  Window root = None;
  Window parent_of = None;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window can vanish between being listed and being queried. Its branch is then skipped and the
  // walk goes on.
  if (XQueryTree(display, parent, &root, &parent_of, &children, &count) == 0) return;
  XPtr<Window> owned(children);
  for (unsigned int i = 0; i < count; ++i) {
    const Window child = children[i];
    if (title_of(display, child) == title && is_mapped(display, child)) found.push_back(child);
    find_titled(display, child, title, found);
  }
}

// False can mean a missing property, an absent protocol or a window that is gone. The caller tells
// the last case apart by x_error_code.
bool takes_delete_window(Display* display, Window window, Atom wm_delete_window) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  XPtr<Atom> owned(protocols);
  for (int i = 0; i < count; ++i) {
    if (protocols[i] == wm_delete_window) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11-close-window WINDOW-ID|TITLE\n");
    return 2;
  }
  const DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "x11-close-window: cannot open display %s\n", XDisplayName(nullptr));
    return 1;
  }
  // The handler must be in place before the first request on a window that may not exist.
  XSetErrorHandler(record_x_error);

  Window target = None;
  if (const auto id = parse_window_id(argv[1])) {
    target = *id;
  } else {
    std::vector<Window> found;
    find_titled(display.get(), XDefaultRootWindow(display.get()), argv[1], found);
    // With no match or several there is no single target, so nothing is sent.
    if (found.size() != 1) {
      std::fprintf(stderr, "x11-close-window: %zu mapped windows are titled '%s'\n", found.size(), argv[1]);
      return 1;
    }
    target = found.front();
    x_error_code = 0;  // a window that went away during the walk is none of our business
  }

  const Atom wm_protocols = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  const Atom wm_delete_window = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
  // Reading the property waits for the server's reply, so a BadWindow error has already reached
  // the handler when this returns.
  if (!takes_delete_window(display.get(), target, wm_delete_window)) {
    if (x_error_code == BadWindow) {
      std::fprintf(stderr, "x11-close-window: no window 0x%lx\n", target);
      return 1;
    }
    std::fprintf(stderr, "x11-close-window: window 0x%lx does not take WM_DELETE_WINDOW\n", target);
    return 1;
  }

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = wm_protocols;
  // Format 32 data is passed to Xlib in the long array, even where a long has 64 bits.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(wm_delete_window);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display.get(), target, False, NoEventMask, &event);
  // XSendEvent only queues the request. XSync flushes it and waits for the server, so a refusal is
  // recorded before the check below.
  XSync(display.get(), False);
  if (x_error_code != 0) {
    std::fprintf(stderr, "x11-close-window: the X server refused the message to 0x%lx (error %d)\n", target,
                 x_error_code);
    return 1;
  }
  return 0;
}
