#include "host_session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_context.h"
#include "gtk_host.h"

namespace talvenor::testing {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

}  // namespace

HostSession::HostSession() {
  const fs::path home = home_.path();
  downloads_ = (home / "downloads").string();
  opened_log_ = (home / "opened.txt").string();
  fs::create_directories(downloads_);

  // The web view's profile and GIO's handler lookup both follow the XDG folders.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("GIO_USE_VFS", "local", 1);
  setenv("GTK_USE_PORTAL", "0", 1);

  const fs::path recorder = home / "record-open.sh";
  write_file(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_log_ + "'\n");
  fs::permissions(recorder, fs::perms::owner_all);
  write_file(home / "data/applications/talvenor-test-opener.desktop",
             "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + recorder.string() +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
  write_file(home / "config/mimeapps.list",
             "[Default Applications]\n"
             "x-scheme-handler/http=talvenor-test-opener.desktop\n"
             "x-scheme-handler/https=talvenor-test-opener.desktop\n"
             "x-scheme-handler/mailto=talvenor-test-opener.desktop\n");
}

int HostSession::run(const std::function<void(HostSession&)>& scenario) {
  ContextResult built = build_app_context();
  if (!built.context) {
    ADD_FAILURE() << built.error;
    return -1;
  }
  struct Run {
    HostSession* session;
    const std::function<void(HostSession&)>* scenario;
    bool started = false;
  } state{this, &scenario};

  gtk::HostOptions options;
  options.choose_download_path = [this](GtkWindow*, const std::string& name) {
    return (fs::path(downloads_) / name).string();
  };
  options.on_window_created = [this, &state](GtkWindow* window, WebKitWebView* view) {
    window_ = window;
    view_ = view;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       auto* run = static_cast<Run*>(data);
                       if (event != WEBKIT_LOAD_FINISHED || run->started) return;
                       run->started = true;
                       g_idle_add(+[](gpointer data) -> gboolean {
                         auto* run = static_cast<Run*>(data);
                         (*run->scenario)(*run->session);
                         gtk_widget_destroy(GTK_WIDGET(run->session->window_));
                         return G_SOURCE_REMOVE;
                       }, data);
                     }),
                     &state);
    // A page that never finishes loading must not hang the test run.
    g_timeout_add_seconds(60, +[](gpointer data) -> gboolean {
      auto* run = static_cast<Run*>(data);
      if (!run->started) {
        ADD_FAILURE() << "the start page did not finish loading";
        gtk_widget_destroy(GTK_WIDGET(run->session->window_));
      }
      return G_SOURCE_REMOVE;
    }, &state);
  };
  return gtk::run_host(*built.context, options);
}

std::string HostSession::js(const std::string& body) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* object, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), async, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          out->text = text;
          g_free(text);
          g_object_unref(value);
        } else {
          out->text = std::string("error: ") + error->message;
          g_error_free(error);
        }
        out->done = true;
      },
      &result);
  if (!wait_until([&] { return result.done; })) return "error: timed out";
  return result.text;
}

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
  wait_until([] { return false; }, duration);
}

std::vector<std::string> HostSession::opened_addresses() const {
  std::vector<std::string> lines;
  std::ifstream in(opened_log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace talvenor::testing
