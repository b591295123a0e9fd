// Runs the real host (window, web view, asset scheme, bridge, downloads) in the test process on
// a private X server and lets a test drive the loaded page. Test-only behaviour lives here: a
// fixed download folder (where a file whose name begins with "cancel" is refused as if the user
// cancelled the save dialog, and one beginning with "unwritable" goes to a folder that does not
// exist) and a system handler for http(s)/mailto that records the addresses it is given instead
// of opening them. GTK opens one display per process: one session per test process (ctest runs
// each test on its own).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xvfb.h"

namespace talvenor::testing {

class HostSession {
 public:
  HostSession();

  // Starts the host, waits for the start page to load, runs `scenario`, closes the window.
  // Returns the host's exit status.
  int run(const std::function<void(HostSession&)>& scenario);

  // Runs an async JavaScript function body in the page and returns its (awaited) result as
  // text; "error: <message>" when it throws.
  std::string js(const std::string& body);

  // The same in two steps, for scripts that wait on the host (a dialog the test answers). The
  // script must outlive its call: finish_js waits until it is done.
  struct Script {
    bool done = false;
    std::string result;
  };
  std::unique_ptr<Script> start_js(const std::string& body);
  std::string finish_js(Script& script);

  // Spins the event loop until `done` holds or the timeout passes; returns `done()`.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void spin(std::chrono::milliseconds duration);

  // Addresses handed to the system's default handler so far, in order.
  std::vector<std::string> opened_addresses() const;

  // The host's dialog over the main window, if one is shown.
  GtkDialog* dialog() const;

  // Process ids of the web view's web processes.
  static std::vector<pid_t> web_processes();

  // Moments of the start, in order of arrival: "first-paint", "page-shown"; and the colour
  // (0xRRGGBB) of the window's centre right after its first frame.
  const std::vector<std::string>& start_events() const { return start_events_; }
  std::uint32_t first_frame_colour() const { return first_frame_colour_; }

  const std::string& download_dir() const { return downloads_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  Xvfb xvfb_;
  TempDir home_;
  std::string downloads_;
  std::string opened_log_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<std::string> start_events_;
  std::uint32_t first_frame_colour_ = 0;
};

}  // namespace talvenor::testing
