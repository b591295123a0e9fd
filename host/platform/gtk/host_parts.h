// The pieces that run_host wires together, one per concern, and the window state they share.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "download_ledger.h"
#include "gtk_host.h"
#include "navigation_policy.h"
#include "page_zoom.h"

namespace talvenor::gtk {

class FileHandoff;

// Answers the page's questions about its downloads (the bridge's "downloads.outcome") once the
// downloads have ended, whichever comes first.
class DownloadReports {
 public:
  DownloadReports() = default;
  DownloadReports(const DownloadReports&) = delete;
  DownloadReports& operator=(const DownloadReports&) = delete;
  ~DownloadReports();

  // Takes a reference on `reply` and answers it with the outcome of the download of `address`.
  void ask(const std::string& address, WebKitScriptMessageReply* reply);
  void settle(const std::string& address, const DownloadOutcome& outcome);
  // The page's document was replaced: questions still open are answered with an error.
  void reset();

 private:
  DownloadLedger ledger_;
  std::map<DownloadLedger::Waiter, WebKitScriptMessageReply*> replies_;
  DownloadLedger::Waiter next_waiter_ = 1;
};

// The main window and everything its handlers share; lives while run_host runs.
struct HostWindow {
  HostWindow(const AppContext& app, const HostOptions& host_options)
      : context(app), options(host_options), navigation(app.origin(), app.start_uri()) {}

  const AppContext& context;
  const HostOptions& options;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // While the page loads, the web view's frames are painted over with the theme's background
  // until the page is laid out; the timeout ends a cover whose page never finishes loading.
  bool covered = false;
  guint cover_timeout = 0;
  GdkRGBA background{};
  NavigationPolicy navigation;
  DownloadReports downloads;
  // Files the user hands over, on their way to the page (file_handoff.h); a drop whose files
  // have been asked for.
  std::shared_ptr<FileHandoff> files;
  bool awaiting_drop = false;

  // Loads the start page into the web view as the host's own load, under the cover.
  void load_start_page();
  // Takes the cover away once the page is shown (or its load failed).
  void uncover();
};

// Opens the display and sets the toolkit up for the page; false without a display.
bool prepare_display(const AppContext& context);

// Builds the main window and its web view as a window of `application`, and starts loading the
// page; an error message when that fails.
std::string open_main_window(HostWindow& host, GtkApplication* application);

// Serves the asset table under the page origin's scheme, marked secure and CORS-enabled, with
// the response headers of asset_response.h, and the files handed to the page (host.files).
void install_asset_scheme(WebKitWebContext* web_context, HostWindow& host);

// Injects the start-up scripts into the main frame of documents of the page origin and answers
// bridge requests: opening addresses through GIO's default handler, download outcomes.
void install_page_bridge(WebKitUserContentManager* content, HostWindow& host);

// Saves downloads that the page starts where options.choose_download_path says, and reports how
// each ended to host.downloads.
void install_downloads(WebKitWebContext* web_context, HostWindow& host);

// Refuses navigations that would replace the page or leave its origin (navigation_policy.h).
void install_navigation_policy(HostWindow& host);

// Shows the page's alert() and confirm() as the application's own dialogs.
void install_script_dialogs(HostWindow& host);

// When the web view's process ends abnormally: says so in a dialog, logs the reason on standard
// error and offers to load the page again.
void install_crash_recovery(HostWindow& host);

// The window operations of the page's keys (the bridge's "window" module).
void close_window(HostWindow& host);
void toggle_fullscreen(HostWindow& host);
// The page's zoom level (1 = 100 %). Setting it is kept apart from the steps so that a restored
// window state can set the level it kept.
double page_zoom(const HostWindow& host);
void set_page_zoom(HostWindow& host, double level);
// Zooms a step in, out or back to 100 %; returns the new level.
double step_page_zoom(HostWindow& host, ZoomStep step);

// Gives the window the size, place, maximised state and page zoom it had when it last closed, and
// keeps them as they change (window_state.h), in the user's configuration folder.
void install_window_memory(HostWindow& host);

// A GTK save dialog asking where to save `suggested_name`; empty when the user cancels.
std::string ask_download_path(GtkWindow* parent, const std::string& suggested_name);

}  // namespace talvenor::gtk
