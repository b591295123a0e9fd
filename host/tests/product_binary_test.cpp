// The product binary as a user starts it: its window on the screen, closing it, starting it
// without a display, and what its command line answers.
// GoogleTest first: Xlib defines macros (None, Bool, ...) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/xvfb.h"

namespace talvenor::testing {
namespace {

using namespace std::chrono_literals;

const char* const kBinary = TALVENOR_BINARY;

struct Child {
  pid_t pid;
  int stderr_fd;
};

// Kills the product if a test ends before it exited, so a failed assertion cannot leave it
// running with the test runner's output pipes open.
struct KillOnExit {
  pid_t pid;
  ~KillOnExit() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Starts the product with `arguments` and a home folder of its own (what it keeps, the web view's
// storage and the window's size and place, starts empty and never touches the user's); what it
// writes (standard error and output) comes through stderr_fd.
Child start_product(const TempDir& home, std::vector<const char*> arguments = {}) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  arguments.insert(arguments.begin(), kBinary);
  arguments.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() + "/cache").c_str(), 1);
    dup2(fds[1], STDERR_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    execv(kBinary, const_cast<char* const*>(arguments.data()));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Waits for the child to exit; -1 when it is still running after the timeout (then killed).
int wait_exit(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Windows come and go while the toolkit starts (GTK makes and drops helper windows), so a window
// listed by XQueryTree may be gone by the time it is asked for its name. Xlib's default handler
// ends the process on such a BadWindow; while searching, errors only mean "not this window".
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The mapped top-level window titled "Talvenor", or 0.
Window find_main_window(Display* display) {
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) count = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) && name && std::string(name) == "Talvenor" &&
        XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      found = children[i];
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

TEST(ProductBinary, OpensCentredAtItsSizeAndExitsZeroWhenClosed) {
  Xvfb xvfb;
  TempDir home;
  Child child = start_product(home);
  KillOnExit guard{child.pid};
  Display* display = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(display, nullptr);

  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!(window = find_main_window(display)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(window, 0u) << "no window titled Talvenor appeared";

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.width, 1400);
  EXPECT_EQ(attributes.height, 900);
  EXPECT_EQ(attributes.x, (Xvfb::kScreenWidth - 1400) / 2);
  EXPECT_EQ(attributes.y, (Xvfb::kScreenHeight - 900) / 2);

  // The minimum size is announced to the window manager, which enforces it while resizing.
  XSizeHints hints;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 900);
  EXPECT_EQ(hints.min_height, 600);
  EXPECT_FALSE(hints.flags & PMaxSize);

  // The window carries the application icon.
  Atom icon_atom = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type;
  int format;
  unsigned long items = 0, remaining;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, icon_atom, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &items,
                     &remaining, &data);
  EXPECT_GT(items, 32u * 32u);
  if (data) XFree(data);

  // Close as a window manager does: WM_DELETE_WINDOW.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  EXPECT_EQ(wait_exit(child.pid, 30s), 0);
  close(child.stderr_fd);
  XCloseDisplay(display);
}

TEST(ProductBinary, ExitsWith101WithoutADisplay) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  TempDir home;
  Child child = start_product(home);
  const std::string message = read_all(child.stderr_fd);
  EXPECT_EQ(wait_exit(child.pid, 30s), 101);
  EXPECT_NE(message.find("display"), std::string::npos) << message;
}

// The command line holds files to open, --help and --version; these two answer without a display.
TEST(ProductBinary, CommandLine) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  struct Case {
    std::vector<const char*> arguments;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {{"--version"}, 0, "Talvenor 0.7.3\n"},
      {{"--help"}, 0, "[FILE…]"},
      {{"--no-such-option"}, 1, "no-such-option"},
      {{"ride.gpx"}, 101, "display"},
  };
  TempDir home;
  for (const Case& c : cases) {
    Child child = start_product(home, c.arguments);
    const std::string said = read_all(child.stderr_fd);
    EXPECT_EQ(wait_exit(child.pid, 30s), c.status) << c.arguments[0];
    EXPECT_NE(said.find(c.said), std::string::npos) << c.arguments[0] << ": " << said;
  }
}

}  // namespace
}  // namespace talvenor::testing
