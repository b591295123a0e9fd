// The host's test build, the program WebKitWebDriver starts: the product's window and page with
// automation allowed, so a WebDriver session drives the real web view. Never installed.
//
//   talvenor-test-host [--downloads DIR] [--report FILE] [--choose-folder DIR] [--automation] [FILE…]
//
// --downloads  saves every download into DIR without a dialog (default: the system's temporary
//              folder); a file whose name begins with "cancel" is refused as if the user had
//              cancelled the save dialog
// --report     appends "first-paint MS", "page-shown MS" and "ready MS" (milliseconds since the
//              process started) and "pid PID" to FILE, for the start-up benchmark
// --choose-folder  answers the folder chooser of "Load folder…" with DIR without a dialog
//              (default: it is cancelled)
// --automation is what WebKitWebDriver passes; automation is always allowed here
// FILE…        opened as the product opens them; a second start of this program in the same
//              session bus hands them to the first one's window, as the product does
//
// The page may stand in for a drag source here: window.webkit.messageHandlers.talvenorTest
// takes {drag: true|false} (files dragged over the window, or no longer) and {drop: [address…]}
// (a drop of those addresses), which run the host's own handling of such drags and drops.
//
// Every request for an outside address goes to a proxy that does not exist, so nothing driven
// through this program reaches the network.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_context.h"
#include "file_handoff.h"
#include "gtk_host.h"

namespace {

namespace fs = std::filesystem;

// Milliseconds since this process started, from its start time in /proc (clock ticks since
// boot) and the boot-time clock.
double ms_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  const auto fields = line.substr(line.rfind(')') + 2);
  std::istringstream in(fields);
  std::string skip;
  for (int i = 0; i < 19; ++i) in >> skip;  // state .. itrealvalue: fields 3 to 21
  unsigned long long start_ticks = 0;
  in >> start_ticks;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  return now_ms - static_cast<double>(start_ticks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Settings {
  std::string downloads = fs::temp_directory_path().string();
  std::string report;
  std::string chosen_folder;
  std::vector<std::string> files;
};

void report(const Settings& settings, const std::string& what) {
  if (settings.report.empty()) return;
  std::ofstream(settings.report, std::ios::app)
      << what << ' ' << static_cast<long long>(ms_since_process_start()) << '\n';
}

WebKitWebView* driven_view = nullptr;

// A WebDriver session asks for a browsing context: it is the one window's web view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* context = static_cast<const talvenor::AppContext*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context->name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(context->version.major),
                                      static_cast<guint64>(context->version.minor),
                                      static_cast<guint64>(context->version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(
      session, "create-web-view",
      G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* { return driven_view; }), nullptr);
}

// The page's engine marks the document ready once it has loaded; the host's own script world
// watches for it without touching the page's scripts.
void watch_ready(WebKitWebView* view, const Settings* settings) {
  static constexpr char kReady[] =
      "await new Promise((done) => { const check = () => document.documentElement.dataset.ready ? done() : "
      "setTimeout(check, 5); check(); });";
  const std::string world(talvenor::kHostScriptWorld);
  webkit_web_view_call_async_javascript_function(
      view, kReady, -1, nullptr, world.c_str(), nullptr, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer data) {
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        if (value) g_object_unref(value);
        report(*static_cast<const Settings*>(data), "ready");
      },
      const_cast<Settings*>(settings));
}

// The page's stand-in for a drag source (see the head of this file).
gboolean on_test_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer view) {
  auto* web_view = static_cast<WebKitWebView*>(view);
  JSCValue* drag = jsc_value_object_get_property(message, "drag");
  if (jsc_value_is_boolean(drag)) talvenor::gtk::simulate_file_drag(web_view, jsc_value_to_boolean(drag));
  g_object_unref(drag);
  JSCValue* drop = jsc_value_object_get_property(message, "drop");
  if (jsc_value_is_array(drop)) {
    std::vector<std::string> uris;
    JSCValue* length = jsc_value_object_get_property(drop, "length");
    for (gint32 i = 0, n = jsc_value_to_int32(length); i < n; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(drop, static_cast<guint>(i));
      char* text = jsc_value_to_string(item);
      uris.emplace_back(text);
      g_free(text);
      g_object_unref(item);
    }
    g_object_unref(length);
    talvenor::gtk::simulate_file_drop(web_view, uris);
  }
  g_object_unref(drop);
  JSCValue* done = jsc_value_new_boolean(jsc_value_get_context(message), TRUE);
  webkit_script_message_reply_return_value(reply, done);
  g_object_unref(done);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--automation") continue;
    if (i + 1 < argc && flag == "--downloads") {
      settings.downloads = argv[++i];
    } else if (i + 1 < argc && flag == "--report") {
      settings.report = argv[++i];
    } else if (i + 1 < argc && flag == "--choose-folder") {
      settings.chosen_folder = argv[++i];
    } else if (!flag.starts_with("-")) {
      settings.files.push_back(flag);
    } else {
      std::fprintf(stderr, "talvenor-test-host: unknown argument %s\n", flag.c_str());
      return 2;
    }
  }
  if (!settings.report.empty()) std::ofstream(settings.report, std::ios::app) << "pid " << getpid() << '\n';

  talvenor::ContextResult built = talvenor::build_app_context();
  if (!built.context) {
    std::fprintf(stderr, "talvenor-test-host: %s\n", built.error.c_str());
    return talvenor::gtk::kStartupFailure;
  }
  const talvenor::AppContext& context = *built.context;

  talvenor::gtk::HostOptions options;
  options.controlled_by_automation = true;
  options.application_id = context.identifier + ".TestHost";
  options.choose_folders = [&settings](GtkWindow*) {
    return settings.chosen_folder.empty() ? std::vector<std::string>{} : std::vector<std::string>{settings.chosen_folder};
  };
  options.choose_download_path = [&settings](GtkWindow*, const std::string& name) -> std::string {
    if (name.starts_with("cancel")) return {};
    return (fs::path(settings.downloads) / name).string();
  };
  options.on_web_context_created = [&context](WebKitWebContext* web_context) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started),
                     const_cast<talvenor::AppContext*>(&context));
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(web_context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  };
  options.on_window_created = [&settings](GtkWindow*, WebKitWebView* view) {
    driven_view = view;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "talvenorTest", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::talvenorTest", G_CALLBACK(on_test_message), view);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED)
                         watch_ready(loaded, static_cast<const Settings*>(data));
                     }),
                     &settings);
  };
  options.on_first_paint = [&settings] { report(settings, "first-paint"); };
  options.on_page_shown = [&settings] { report(settings, "page-shown"); };
  return talvenor::gtk::run_host(context, options, settings.files);
}
