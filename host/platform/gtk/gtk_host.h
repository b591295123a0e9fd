// The GTK 3 + WebKitGTK backend: one window holding a web view that shows the embedded page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app_context.h"

namespace talvenor::gtk {

// Exit status after any start-up failure.
inline constexpr int kStartupFailure = 101;

// What a test build of the host changes; the product leaves every member at its default.
struct HostOptions {
  // Where the page's download of `suggested_name` is saved; an empty result cancels it. Defaults
  // to a GTK save dialog over the main window.
  std::function<std::string(GtkWindow* parent, const std::string& suggested_name)> choose_download_path;
  // Called once the web view's context exists, before anything is loaded.
  std::function<void(WebKitWebContext* web_context)> on_web_context_created;
  // Called once the window and its web view exist, before the page starts loading.
  std::function<void(GtkWindow* window, WebKitWebView* view)> on_window_created;
  // Called when the window is first drawn (in the theme's background), and when the page is
  // first shown, laid out, in place of that background.
  std::function<void()> on_first_paint;
  std::function<void()> on_page_shown;
  // Creates the web view for a WebDriver session (its context must allow automation). The
  // product's web view is never controlled by automation.
  bool controlled_by_automation = false;
};

// Opens the main window described by `context` and runs the event loop until it closes.
// Returns 0 after the window closed, kStartupFailure (with a message on standard error) when the
// display or the web view cannot be set up.
int run_host(const AppContext& context, HostOptions options = {});

}  // namespace talvenor::gtk
