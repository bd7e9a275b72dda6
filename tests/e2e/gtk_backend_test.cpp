// The GTK backend against a real X server (run through xvfb-run-test, no window manager): windows
// and their web views, the monitor, main-thread posting, message dialogs, closing and signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/c_handle.h"
#include "desktop/gtk_backend.h"
#include "desktop/unique_fd.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

// Handed on whole by spawn, so the X tools find the same DISPLAY as the test process.
extern char** environ;

namespace {

// Set during static initialisation, on the thread that goes on to run main and the tests. The
// callbacks compare their own thread with it.
const std::thread::id main_thread = std::this_thread::get_id();

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset and gives the fallback.
  return value != nullptr && *value != '\0' ? value : fallback;
}

struct Screen {
  int width = 0;
  int height = 0;
};

// The screen that xvfb-run-test made, from the same variable.
Screen xvfb_screen() {
  Screen screen;
  char x = 0;
  // For "1300x820x24" this reads 1300, puts the first "x" into the char and reads 820. It stops
  // there, so the depth is never looked at.
  std::istringstream(env_or("KELVO_SCREEN", "1300x820x24")) >> screen.width >> x >> screen.height;
  return screen;
}

int gdk_scale() { return std::stoi(env_or("GDK_SCALE", "1")); }

// ---- child processes ------------------------------------------------------------------------

struct Pipe {
  desktop::UniqueFd read;
  desktop::UniqueFd write;
};

Pipe make_pipe() {
  int fds[2];
  // Close-on-exec keeps these ends out of every spawned program. A child that inherited a stray
  // write end would hold the pipe open, and its reader would never see the end of the data.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {desktop::UniqueFd(fds[0]), desktop::UniqueFd(fds[1])};
}

// Starts argv[0] from PATH with the given standard input and output (-1: the test's own).
pid_t spawn(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy that dup2 makes does not carry the close-on-exec flag, so the child keeps its
  // standard streams while the original descriptors close at exec.
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  std::vector<char*> args;
  // posix_spawnp wants pointers to non-const char but does not write through them. They point into
  // argv, which outlives the call.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value and not through errno.
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  // A signal handled during the wait interrupts it without the child having ended, so the wait
  // starts again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal is reported as a shell does it: SIGTERM, number 15, gives 143. Such
  // a status can never be mistaken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Ran {
  int status = -1;
  std::string out;
};

// Runs a tool to its end and keeps its standard output; its standard error goes to the test log.
Ran run_tool(const std::vector<std::string>& argv) {
  Pipe out = make_pipe();
  const pid_t pid = spawn(argv, -1, out.write.get());
  // Our own write end has to go before the reading starts. While it is open, read would wait for
  // more data even after the tool has ended.
  out.write.reset();
  Ran ran;
  char buffer[4096];
  // The output is drained before the wait for the exit. In the other order a tool that fills the
  // pipe would block on its write while the test blocks on the tool.
  for (ssize_t n; (n = ::read(out.read.get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    ran.out.append(buffer, static_cast<std::size_t>(n));
  }
  ran.status = wait_exit(pid);
  return ran;
}

// The node server of gtk_backend_pages.js: the port it took, then the reports of the pages.
class PageServer {
 public:
  // Returns only once the server has printed its port as its first line, so url() is valid as soon
  // as the object exists. Every later line is a page's report.
  PageServer() {
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    pid_ = spawn({"node", env_or("KELVO_PAGE_SERVER", "gtk_backend_pages.js")}, in.read.get(), out.write.get());
    stdin_ = std::move(in.write);
    // From here the FILE owns the descriptor, and fclose in the destructor closes it.
    lines_ = ::fdopen(out.read.release(), "r");
    port_ = std::stoi(read_line());
  }
  // The process id and the FILE are plain values, so a copy would close the stream and wait for
  // the child a second time.
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  ~PageServer() {
    stdin_.reset();  // the server ends when its input does
    std::fclose(lines_);
    wait_exit(pid_);
  }

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Blocks until the server prints its next line.
  std::string read_line() {
    // With a null pointer and no capacity, getline allocates the buffer itself, and it must be
    // freed even when the read fails.
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = ::getline(&line, &capacity, lines_);
    std::string text = length > 0 ? std::string(line, static_cast<std::size_t>(length)) : std::string();
    // Freed before the check below, so the throw leaks nothing.
    std::free(line);
    if (length <= 0) throw std::runtime_error("the page server ended");
    // The last line before the end of the stream may lack its line feed. The text is not empty
    // here, so back() is valid.
    if (text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  pid_t pid_ = -1;
  desktop::UniqueFd stdin_;
  std::FILE* lines_ = nullptr;
  int port_ = 0;
};

// ---- the X server, seen from outside ----------------------------------------------------------

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Lets a failed comparison print in X's own notation, such as 400x300+450+260.
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// What xwininfo says of a window: its inner size and where it sits on the screen.
Geometry xwininfo_geometry(unsigned long window) {
  const Ran info = run_tool({"xwininfo", "-id", std::to_string(window)});
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one.
  EXPECT_EQ(info.status, 0);
  Geometry g;
  std::istringstream lines(info.out);
  for (std::string line; std::getline(lines, line);) {
    // Leaves the field alone unless the line holds the key. stoi skips the blanks after the key
    // and stops at the first character that is no digit. The match is case-sensitive, so "Width:"
    // does not pick up the "Border width:" line.
    const auto value = [&](const char* key, int& into) {
      if (const auto at = line.find(key); at != std::string::npos) into = std::stoi(line.substr(at + std::strlen(key)));
    };
    value("Absolute upper-left X:", g.x);
    value("Absolute upper-left Y:", g.y);
    value("Width:", g.width);
    value("Height:", g.height);
  }
  return g;
}

// What Xlib hands back for the caller to free.
template <class T>
using XPtr = desktop::CHandle<XFree, T>;

// Waits on the X server's own events, so no test guesses how long a move or a close takes.
class XProbe {
 public:
  // Opens the display that DISPLAY names. Each probe has a connection of its own, so the driving
  // thread never shares one with GDK on the main thread.
  XProbe() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the display");
    // A window that is gone already answers BadWindow, which is what the waits look for.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  // The mapped top-level window with this exact title, once there is one.
  Window wait_for_window(const std::string& title) {
    const Window root = XDefaultRootWindow(display_.get());
    // Events are asked for before the first look. A window mapped between the look and the wait
    // then leaves an event in the queue; asked for later, it could be missed and the wait would
    // never end.
    XSelectInput(display_.get(), root, SubstructureNotifyMask);
    for (XEvent event;;) {
      // The event serves only to wake the loop. Whether the window is there is decided by looking
      // at the whole tree again.
      if (const auto found = mapped_top_level(title)) return *found;
      XWindowEvent(display_.get(), root, SubstructureNotifyMask, &event);
    }
  }

  Geometry wait_for_geometry(Window window, const Geometry& want) {
    // Selected before the first reading for the same reason: a move that comes just after the
    // reading still wakes the wait.
    XSelectInput(display_.get(), window, StructureNotifyMask);
    for (;;) {
      const Geometry now = geometry(window);
      if (now == want) return now;
      // The wait has no time limit, so when a window never gets to the wanted place this line
      // shows where it stopped.
      std::fprintf(stderr, "window 0x%lx is at %dx%d+%d+%d, waiting\n", window, now.width, now.height, now.x, now.y);
      XEvent event;
      XWindowEvent(display_.get(), window, StructureNotifyMask, &event);
    }
  }

  void wait_until_unmapped(Window window) {
    XSelectInput(display_.get(), window, StructureNotifyMask);
    XWindowAttributes attributes{};
    // A zero result means that the window is already gone. That and a window that is not viewable
    // both count as unmapped, and waiting for an event then could last forever.
    if (XGetWindowAttributes(display_.get(), window, &attributes) == 0 || attributes.map_state != IsViewable) return;
    for (XEvent event;;) {
      XWindowEvent(display_.get(), window, StructureNotifyMask, &event);
      // The same event mask also brings moves and resizes, which are passed over.
      if (event.type == UnmapNotify || event.type == DestroyNotify) return;
    }
  }

 private:
  std::optional<Window> mapped_top_level(const std::string& title) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are listed. That is enough without a window manager, since
    // nothing wraps the windows in frames of its own.
    if (XQueryTree(display_.get(), XDefaultRootWindow(display_.get()), &root, &parent, &children, &count) == 0) {
      return std::nullopt;
    }
    const XPtr<Window> owned_children(children);
    // The tree lists children from the bottom of the stack up, so of two windows with the same
    // title the lower one is found.
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      char* name = nullptr;
      // A window can vanish between the listing and this call, which then returns zero, and the
      // window is skipped. So is one without a name.
      if (XGetWindowAttributes(display_.get(), children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable && XFetchName(display_.get(), children[i], &name) != 0 &&
          name != nullptr) {
        const XPtr<char> owned_name(name);
        if (title == name) found = children[i];
      }
    }
    return found;
  }

  Geometry geometry(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_.get(), window, &attributes);
    int x = 0;
    int y = 0;
    Window child = None;
    // The position in the attributes is relative to the parent window. Translating the window's
    // own origin into root coordinates gives its place on the screen.
    XTranslateCoordinates(display_.get(), window, XDefaultRootWindow(display_.get()), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
  }

  desktop::CHandle<XCloseDisplay> display_;
};

// ---- the backend's side -----------------------------------------------------------------------

// A queue that one thread fills and another waits on.
template <class T>
class Mailbox {
 public:
  void put(T value) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(value));
    }
    // Notified after the lock is released, so a woken taker does not run straight into a held
    // mutex.
    ready_.notify_all();
  }
  T take() {
    std::unique_lock lock(mutex_);
    // The condition covers both a value that was put before the wait began and a wake-up without a
    // value. There is no time limit.
    ready_.wait(lock, [&] { return !items_.empty(); });
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
};

struct Reported {
  std::string what;  // "destroyed" or "signal"
  // The window id for "destroyed", the signal number for "signal".
  std::uint64_t value = 0;
  bool on_main_thread = false;
  friend bool operator==(const Reported&, const Reported&) = default;
};

std::ostream& operator<<(std::ostream& out, const Reported& r) {
  return out << r.what << " " << r.value << (r.on_main_thread ? " on the main thread" : " on another thread");
}

class RecordingEvents final : public desktop::BackendEvents {
 public:
  std::function<void()> on_ready_hook;
  Mailbox<Reported> reported;
  // Needs no lock, because run_driven reads it only after the loop has ended and the driver has
  // been joined.
  int ready_count = 0;

  void on_ready() override {
    ++ready_count;
    if (on_ready_hook) on_ready_hook();
  }
  void on_window_destroyed(desktop::WindowId id) override {
    reported.put({"destroyed", id, std::this_thread::get_id() == main_thread});
  }
  void on_quit_signal(int signal_number) override {
    reported.put({"signal", static_cast<std::uint64_t>(signal_number), std::this_thread::get_id() == main_thread});
  }
};

// Runs the loop here, on the main thread, while `drive` runs on a thread of its own; the loop ends
// when `drive` returns.
void run_driven(desktop::Backend& backend, RecordingEvents& events, const std::function<void()>& drive) {
  // Declared out here because the hook starts the thread inside the loop, while the join comes
  // after the loop.
  std::thread driver;
  events.on_ready_hook = [&] {
    driver = std::thread([&] {
      drive();
      // Posted, so that quit runs inside the loop on the main thread. A failed ASSERT in `drive`
      // returns from `drive` alone, so this line is still reached and the loop still ends.
      EXPECT_TRUE(backend.post([&] { backend.quit(); }));
    });
  };
  backend.run(events);
  ASSERT_TRUE(driver.joinable()) << "the loop ended without reporting ready";
  driver.join();
  EXPECT_EQ(events.ready_count, 1);
}

// Runs `f` on the main thread and hands back its result.
template <class F>
auto on_main(desktop::Backend& backend, F f) -> std::invoke_result_t<F> {
  // A packaged_task can only be moved; the shared pointer makes the posted closure copyable.
  auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(f));
  // Taken before the post, so this thread leaves the task alone once the main thread may be
  // running it.
  auto result = task->get_future();
  if (!backend.post([task] { (*task)(); })) throw std::runtime_error("the loop has ended");
  // Blocks until the task has run and rethrows what `f` threw. Callers can therefore capture their
  // locals by reference, but a call from the main thread would wait for itself.
  return result.get();
}

std::unique_ptr<desktop::Backend> make_backend() {
  auto backend = desktop::make_gtk_backend();
  if (!backend) throw std::runtime_error(backend.error().text);
  return std::move(*backend);
}

desktop::WindowSpec window_spec(std::string title, std::string url) {
  // The fractions lie on both sides of a half. Rounding gives 400 by 300, while cutting off would
  // give 299 and rounding up 401.
  return {.label = "main", .url = std::move(url), .title = std::move(title), .inner_size = {400.4, 299.6}, .init_scripts = {}};
}

// ---- the cases --------------------------------------------------------------------------------

TEST(GtkBackend, PrimaryMonitorIsTheWholeXvfbScreenInPhysicalPixels) {
  auto backend = make_backend();
  const auto monitor = backend->primary_monitor();
  // Two layers are checked: the outer one says that the query worked, the inner one that there is
  // a monitor.
  ASSERT_TRUE(monitor) << monitor.error().text;
  ASSERT_TRUE(monitor->has_value());
  const Screen screen = xvfb_screen();
  EXPECT_EQ((*monitor)->x, 0);
  EXPECT_EQ((*monitor)->y, 0);
  EXPECT_EQ((*monitor)->work_width, static_cast<std::uint32_t>(screen.width));
  EXPECT_EQ((*monitor)->work_height, static_cast<std::uint32_t>(screen.height));
  EXPECT_EQ((*monitor)->scale_factor, gdk_scale());
}

TEST(GtkBackend, WindowHasItsTitleAndInnerSizeAndIsCentredOnTheWorkArea) {
  struct Case {
    std::string title;
    desktop::LogicalSize inner_size;
    int width;  // whole logical pixels
    int height;
  };
  const std::vector<Case> cases = {
      {"Backend window test", {400.4, 299.6}, 400, 300},
      // Larger than the screen: centring keeps its top-left corner on the work area.
      {"Oversized window test", {1400, 900}, 1400, 900},
  };
  auto backend = make_backend();
  RecordingEvents events;
  run_driven(*backend, events, [&] {
    // On a 1300x820 screen at scale 1, the 400x300 window belongs at (1300 - 400) / 2 = 450 and
    // (820 - 300) / 2 = 260. The 1400x900 one would come to -50 and -40, which are raised to 0. At
    // scale 2 the screen is 650x410 logical pixels, so the first window sits at 125 and 55
    // logical, which is 250 and 110 physical, and measures 800x600.
    const int scale = gdk_scale();
    const Screen screen = xvfb_screen();
    desktop::WindowId expected_id = 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.title);
      const auto id = on_main(*backend, [&] {
        auto desc = window_spec(c.title, "about:blank");
        desc.inner_size = c.inner_size;
        auto made = backend->create_window(desc);
        if (made) {
          EXPECT_TRUE(backend->center_window(*made));
        }
        return made;
      });
      ASSERT_TRUE(id) << id.error().text;
      EXPECT_EQ(*id, expected_id++);

      // GDK centres in logical pixels; the X server counts physical ones.
      const Geometry want{std::max(0, (screen.width / scale - c.width) / 2) * scale,
                          std::max(0, (screen.height / scale - c.height) / 2) * scale, c.width * scale,
                          c.height * scale};
      const unsigned long window = XProbe().wait_for_window(c.title);
      // The move reaches the X server some time after center_window returns, so xwininfo is asked
      // only once the geometry has settled.
      XProbe().wait_for_geometry(window, want);
      EXPECT_EQ(xwininfo_geometry(window), want);
    }
    // After the loop expected_id is one past the last id handed out, so no window has it.
    const auto unknown = on_main(*backend, [&] { return backend->center_window(expected_id); });
    EXPECT_FALSE(unknown);
  });
}

TEST(GtkBackend, InitScriptsRunInOrderAtDocumentStartInTheTopFrameOnly) {
  PageServer pages;
  auto backend = make_backend();
  RecordingEvents events;
  // The second script relies on the array that the first one makes, so the wrong order could not
  // produce the expected list.
  const std::vector<std::string_view> scripts = {
      "window.kelvoSeen = ['first while ' + document.readyState];",
      "window.kelvoSeen.push('second');",
  };
  run_driven(*backend, events, [&] {
    const auto id = on_main(*backend, [&] {
      auto desc = window_spec("Init script test", pages.url());
      desc.init_scripts = scripts;
      return backend->create_window(desc);
    });
    ASSERT_TRUE(id) << id.error().text;

    // The top page holds an iframe of the same origin; each reports what it found.
    std::map<std::string, nlohmann::json> seen;
    // Keyed by frame, since the two reports may come in either order. A repeated report replaces
    // the earlier one and does not end the loop.
    while (seen.size() < 2) {
      const auto report = nlohmann::json::parse(pages.read_line());
      seen[report.at("frame").get<std::string>()] = report.at("seen");
    }
    // "loading" shows that the first script ran while the document was still being parsed.
    EXPECT_EQ(seen["top"], nlohmann::json::parse(R"(["first while loading", "second"])"));
    EXPECT_EQ(seen["frame"], nlohmann::json("nothing"));
  });
}

TEST(GtkBackend, PostedTasksRunOnTheMainThreadUntilTheLoopEnds) {
  auto backend = make_backend();
  RecordingEvents events;
  run_driven(*backend, events, [&] {
    std::promise<std::thread::id> ran_on;
    ASSERT_TRUE(backend->post([&] { ran_on.set_value(std::this_thread::get_id()); }));
    // Waiting here also keeps ran_on alive until the task has used it.
    EXPECT_EQ(ran_on.get_future().get(), main_thread);
  });

  // After the loop a task is refused, and dropped without running.
  auto held = std::make_shared<int>(0);
  EXPECT_FALSE(backend->post([held] { ++*held; }));
  // The refused closure held a second reference. A count of 1 shows that it was destroyed and not
  // kept in some queue.
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(*held, 0);
}

TEST(GtkBackend, MessageDialogAnswersYesOnlyForTheAffirmativeButton) {
  struct Case {
    const char* name;
    desktop::MessageKind kind;
    std::optional<std::string> cancel_label;
    std::vector<std::string> keys;  // none: close the dialog as a window manager would
    bool answer;
  };
  const std::vector<Case> cases = {
      {"Return takes the affirmative button", desktop::MessageKind::info, "Later", {"Return"}, true},
      {"Escape dismisses", desktop::MessageKind::warning, "Later", {"Escape"}, false},
      {"the other button dismisses", desktop::MessageKind::error, "Later", {"Tab", "space"}, false},
      {"closing the dialog dismisses", desktop::MessageKind::info, "Later", {}, false},
      {"a lone button takes Return", desktop::MessageKind::info, std::nullopt, {"Return"}, true},
  };

  auto backend = make_backend();
  RecordingEvents events;
  run_driven(*backend, events, [&] {
    struct Answer {
      bool yes;
      bool on_main_thread;
    };
    Mailbox<Answer> answers;
    int row = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A title for each row, so the search cannot find the dialog of the row before.
      const std::string title = "Dialog test " + std::to_string(++row);
      // show_message_dialog has to return before there is an answer, because the keys are pressed
      // only after on_main comes back.
      on_main(*backend, [&] {
        backend->show_message_dialog(
            {.title = title, .text = c.name, .kind = c.kind, .ok_label = "Update", .cancel_label = c.cancel_label},
            [&](bool yes) { answers.put({yes, std::this_thread::get_id() == main_thread}); });
      });
      const unsigned long dialog = XProbe().wait_for_window(title);
      if (c.keys.empty()) {
        EXPECT_EQ(run_tool({env_or("KELVO_X11_CLOSE", "x11-close-window"), std::to_string(dialog)}).status, 0);
      } else {
        // Without a window manager nobody gives the new dialog the focus. --sync waits until it
        // has it, as keys sent earlier would go elsewhere.
        EXPECT_EQ(run_tool({"xdotool", "windowfocus", "--sync", std::to_string(dialog)}).status, 0);
        std::vector<std::string> press = {"xdotool", "key"};
        // All keys go into one call, in order: the row with two becomes "xdotool key Tab space".
        press.insert(press.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(run_tool(press).status, 0);
      }
      const Answer answer = answers.take();
      EXPECT_EQ(answer.yes, c.answer);
      EXPECT_TRUE(answer.on_main_thread);
      // The old dialog must be off the screen before the next row moves the focus.
      XProbe().wait_until_unmapped(dialog);
    }
    // An empty task makes one more trip through the loop after the last dialog has closed, which
    // gives a second answer the chance to arrive before the count.
    on_main(*backend, [] {});
    EXPECT_EQ(answers.size(), 0U) << "a dialog answered twice";
  });
}

TEST(GtkBackend, ClosingAWindowAsAWindowManagerDoesReportsItsDestruction) {
  PageServer pages;
  auto backend = make_backend();
  RecordingEvents events;
  run_driven(*backend, events, [&] {
    const std::vector<std::string> titles = {"Closed by id", "Closed by title"};
    std::vector<desktop::WindowId> ids;
    for (const auto& title : titles) {
      const auto id = on_main(*backend, [&] { return backend->create_window(window_spec(title, pages.url())); });
      ASSERT_TRUE(id) << id.error().text;
      ids.push_back(*id);
    }
    EXPECT_EQ(ids, (std::vector<desktop::WindowId>{1, 2}));

    const std::string close = env_or("KELVO_X11_CLOSE", "x11-close-window");
    for (std::size_t i = 0; i < titles.size(); ++i) {
      SCOPED_TRACE(titles[i]);
      const unsigned long window = XProbe().wait_for_window(titles[i]);
      // The tool takes either a window id or a title, and each form gets one turn.
      const std::string target = i == 0 ? std::to_string(window) : titles[i];
      EXPECT_EQ(run_tool({close, target}).status, 0);
      // The expected id is that of the window just closed, so a report for the other window, which
      // may still be open, fails.
      EXPECT_EQ(events.reported.take(), (Reported{"destroyed", ids[i], true}));
    }
    // Shows that the tool does fail when it finds no window, which gives the zero statuses above
    // their meaning.
    EXPECT_NE(run_tool({close, "No such window"}).status, 0);
  });
}

TEST(GtkBackend, QuitSignalsReachTheLoopOnTheMainThread) {
  auto backend = make_backend();
  RecordingEvents events;
  run_driven(*backend, events, [&] {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(signal_number);
      // The signal goes to the whole test process. Its default action would end that process, so
      // getting past this line already depends on the backend catching it.
      ASSERT_EQ(::kill(::getpid(), signal_number), 0);
      // Each signal is taken before the next is sent, because different signals pending together
      // need not arrive in the order they were sent.
      EXPECT_EQ(events.reported.take(), (Reported{"signal", static_cast<std::uint64_t>(signal_number), true}));
    }
  });
}

// Run without Xvfb: the process has no display to open.
TEST(GtkBackendWithoutDisplay, SaysWhichDisplayItCannotOpen) {
  struct Case {
    std::optional<std::string> display;
    std::string text;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "cannot open display: DISPLAY is not set"},
      {"/nonexistent/kelvo:0", "cannot open display: /nonexistent/kelvo:0"},
  };
  // Each row sets or removes DISPLAY for itself, so no row depends on what the one before left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.display) {
      ::setenv("DISPLAY", c.display->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    const auto backend = desktop::make_gtk_backend();
    ASSERT_FALSE(backend);
    EXPECT_EQ(backend.error().text, c.text);
  }
}

}  // namespace
