// Runs the real host (window, web view, asset scheme, bridge, downloads) in the test process on
// a private X server and lets a test drive the loaded page. Test-only behaviour lives here: a
// fixed download folder and a system handler for http(s)/mailto that records the addresses it
// is given instead of opening them. GTK opens one display per process: one session per test
// process (ctest runs each test on its own).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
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

  // Spins the event loop until `done` holds or the timeout passes; returns `done()`.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void spin(std::chrono::milliseconds duration);

  // Addresses handed to the system's default handler so far, in order.
  std::vector<std::string> opened_addresses() const;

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
};

}  // namespace talvenor::testing
