/*
 * Sets up a private home whose XDG folders hold a download folder and a shell script registered as
 * the default http, https and mailto handler, which appends each address it receives to a log that
 * opened_addresses reads back. run builds the app context and starts the GTK host with test
 * options; after the start page's first finished load it runs the scenario from an idle callback,
 * then destroys the window. Scripts, dialog lookups and waits all make progress by spinning the
 * default GLib main context from inside the scenario. js and start_js need view_, which is set
 * only once run has created the window.
 */
#include "host_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_context.h"
#include "gtk_host.h"

namespace talvenor::testing {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first, so files can be written deep inside a fresh home such as
// data/applications.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

}  // namespace

HostSession::HostSession() {
  const fs::path home = home_.path();
  downloads_ = (home / "downloads").string();
  opened_log_ = (home / "opened.txt").string();
  // Only the download folder itself is created; names beginning with "unwritable" are sent to a
  // subfolder of it that never exists.
  fs::create_directories(downloads_);

  // The web view's profile and GIO's handler lookup both follow the XDG folders.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("GIO_USE_VFS", "local", 1);
  setenv("GTK_USE_PORTAL", "0", 1);
  // Xvfb has no graphics device: WebKit's DMA-BUF renderer then draws no frames at all (no
  // animation frame ever fires); its shared-memory renderer works there.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);

  const fs::path recorder = home / "record-open.sh";
  // The script appends its first argument as one line to opened_log_, so each address handed to it
  // becomes one entry, in call order.
  write_file(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_log_ + "'\n");
  // owner_all makes the script executable, which the desktop entry's Exec line needs.
  fs::permissions(recorder, fs::perms::owner_all);
  write_file(home / "data/applications/talvenor-test-opener.desktop",
             "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + recorder.string() +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
  // This mimeapps.list sits in XDG_CONFIG_HOME, making the recording entry the default handler for
  // all three schemes.
  write_file(home / "config/mimeapps.list",
             "[Default Applications]\n"
             "x-scheme-handler/http=talvenor-test-opener.desktop\n"
             "x-scheme-handler/https=talvenor-test-opener.desktop\n"
             "x-scheme-handler/mailto=talvenor-test-opener.desktop\n");
}

int HostSession::run(const std::function<void(HostSession&)>& scenario) {
  ContextResult built = build_app_context();
  // Without a context no window is started: the failure is recorded on the test and run returns
  // -1.
  if (!built.context) {
    ADD_FAILURE() << built.error;
    return -1;
  }
  // started makes the scenario run at most once and tells the 60-second timeout whether loading
  // ever finished.
  struct Run {
    HostSession* session;
    const std::function<void(HostSession&)>* scenario;
    bool started = false;
  } state{this, &scenario};

  gtk::HostOptions options;
  // Sessions open one window after another in this one process.
  options.single_instance = false;
  // "cancel-report.csv" gives an empty path, "unwritable.txt" gives
  // downloads/no-such-folder/unwritable.txt, and "ride.gpx" gives downloads/ride.gpx.
  options.choose_download_path = [this](GtkWindow*, const std::string& name) -> std::string {
    if (name.starts_with("cancel")) return {};
    if (name.starts_with("unwritable")) return (fs::path(downloads_) / "no-such-folder" / name).string();
    return (fs::path(downloads_) / name).string();
  };
  options.on_first_paint = [this] {
    start_events_.push_back("first-paint");
    // The frame just drawn reaches the X server with the next flush; read it back then.
    g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* session = static_cast<HostSession*>(data);
          GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(session->window_));
          // The pixel read is the window's centre, for example (700, 450) in a 1400 by 900 window.
          const int x = gdk_window_get_width(window) / 2, y = gdk_window_get_height(window) / 2;
          if (GdkPixbuf* pixel = gdk_pixbuf_get_from_window(window, x, y, 1, 1)) {
            const guchar* rgb = gdk_pixbuf_read_pixels(pixel);
            // The first three bytes are packed as red, green, blue; bytes 0x12, 0x34, 0x56 give
            // 0x123456.
            session->first_frame_colour_ =
                (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
            g_object_unref(pixel);
          }
          return G_SOURCE_REMOVE;
        },
        this);
  };
  options.on_page_shown = [this] { start_events_.push_back("page-shown"); };
  options.on_window_created = [this, &state](GtkWindow* window, WebKitWebView* view) {
    window_ = window;
    view_ = view;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       auto* run = static_cast<Run*>(data);
                       // Only the first finished load starts the scenario; loads the scenario
                       // itself causes are ignored.
                       if (event != WEBKIT_LOAD_FINISHED || run->started) return;
                       run->started = true;
                       // The scenario runs from an idle callback, after the load-changed emission
                       // has returned, and the window is destroyed as soon as it ends.
                       g_idle_add(
                           +[](gpointer data) -> gboolean {
                             auto* run = static_cast<Run*>(data);
                             (*run->scenario)(*run->session);
                             gtk_widget_destroy(GTK_WIDGET(run->session->window_));
                             return G_SOURCE_REMOVE;
                           },
                           data);
                     }),
                     &state);
    // A page that never finishes loading must not hang the test run.
    g_timeout_add_seconds(
        60,
        +[](gpointer data) -> gboolean {
          auto* run = static_cast<Run*>(data);
          if (!run->started) {
            ADD_FAILURE() << "the start page did not finish loading";
            gtk_widget_destroy(GTK_WIDGET(run->session->window_));
          }
          return G_SOURCE_REMOVE;
        },
        &state);
  };
  return gtk::run_host(*built.context, options);
}

// The Script is allocated on the heap because the completion callback keeps its address; see js
// for what happens when the caller stops waiting.
std::unique_ptr<HostSession::Script> HostSession::start_js(const std::string& body) {
  auto script = std::make_unique<Script>();
  // The body is called with no arguments, no world name and no cancellable.
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* object, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Script*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), async, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          out->result = text;
          g_free(text);
          g_object_unref(value);
        } else {
          out->result = std::string("error: ") + error->message;
          g_error_free(error);
        }
        // done is set only after result is filled in, so finish_js never returns a partial result.
        out->done = true;
      },
      script.get());
  return script;
}

std::string HostSession::finish_js(Script& script) {
  // With the default wait of 10 seconds, a script that is still running yields "error: timed out".
  if (!wait_until([&] { return script.done; })) return "error: timed out";
  return script.result;
}

std::string HostSession::js(const std::string& body) {
  auto script = start_js(body);
  std::string result = finish_js(*script);
  // A script still running when the test gives up must not write into freed memory later.
  if (!script->done) static_cast<void>(script.release());
  return result;
}

GtkDialog* HostSession::dialog() const {
  GtkDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  // If several visible dialogs are transient for the main window, the one found last in the list
  // is returned.
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
        gtk_window_get_transient_for(GTK_WINDOW(item->data)) == window_) {
      found = GTK_DIALOG(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

std::vector<pid_t> HostSession::web_processes() {
  std::vector<pid_t> found;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only numeric entries are processes; entries such as "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the command name may hold spaces, so read after the last ')'.
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    // The kernel keeps at most 15 characters of a command name, so "WebKitWebProcess" appears as
    // "WebKitWebProces".
    if (ppid == parent && line.substr(open + 1, close - open - 1).starts_with("WebKitWebProces")) {
      found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return found;
}

// Each round runs one non-blocking main-context iteration and then sleeps 1 ms. The deadline is
// checked only after done() is false, so a condition that holds at the deadline still succeeds.
bool HostSession::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void HostSession::spin(std::chrono::milliseconds duration) {
  // The condition never holds, so events are pumped for the whole duration.
  wait_until([] { return false; }, duration);
}

std::vector<std::string> HostSession::opened_addresses() const {
  std::vector<std::string> lines;
  // A log that does not exist yet, because nothing has been opened, gives an empty list.
  std::ifstream in(opened_log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace talvenor::testing
