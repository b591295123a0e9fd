// The GTK 3 + WebKitGTK backend: one window holding a web view that shows the embedded page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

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
  // The folders chosen for the page's "Load folder…"; empty when the user cancels. Defaults to a
  // GTK folder chooser over the main window.
  std::function<std::vector<std::string>(GtkWindow* parent)> choose_folders;
  // The identifier under which a second start finds the running instance; defaults to the
  // application's. A test build runs under one of its own.
  std::string application_id;
  // One instance per user session. Off where one process opens windows one after another.
  bool single_instance = true;
  // Creates the web view for a WebDriver session (its context must allow automation). The
  // product's web view is never controlled by automation.
  bool controlled_by_automation = false;
};

// Opens the main window described by `context` and runs the event loop until it closes.
// `arguments` are the command line's after the program's name: files to open, --help,
// --version. When the application already runs in this user session, the files are handed to
// its window, which is raised, and this returns at once. Returns 0 after the window closed (or
// the files were handed over), kStartupFailure (with a message on standard error) when the
// display or the web view cannot be set up.
int run_host(const AppContext& context, HostOptions options = {}, const std::vector<std::string>& arguments = {});

}  // namespace talvenor::gtk
