// One instance of the application per user session: a GtkApplication under the application's
// identifier. The first start opens the main window; a later start hands its files (or nothing)
// to that window over the session bus, raises it and ends. Without a session bus every start
// runs on its own. The command line holds files to open, --help and --version.
#include <cstdio>
#include <filesystem>

#include "file_handoff.h"
#include "gtk_host.h"
#include "host_parts.h"

namespace talvenor::gtk {
namespace {

struct Instance {
  HostWindow& host;
  int status = 0;
};

void report_failure(Instance& instance, const std::string& message) {
  std::fprintf(stderr, "talvenor: an error occurred while running the application: %s\n", message.c_str());
  instance.status = kStartupFailure;
}

// The window, opened on the first activation and raised on every later one.
bool show_window(GApplication* application, Instance& instance) {
  HostWindow& host = instance.host;
  if (!host.window) {
    host.files = std::make_shared<FileHandoff>(host);
    const std::string error = open_main_window(host, GTK_APPLICATION(application));
    if (!error.empty()) {
      report_failure(instance, error);
      g_application_quit(application);
      return false;
    }
  }
  gtk_window_present(host.window);
  return true;
}

gint on_local_options(GApplication*, GVariantDict* options, gpointer data) {
  const auto& context = static_cast<Instance*>(data)->host.context;
  if (g_variant_dict_contains(options, "version")) {
    std::printf("%s %s\n", context.name.c_str(), context.version.to_string().c_str());
    return 0;
  }
  if (!prepare_display(context)) {
    report_failure(*static_cast<Instance*>(data), "cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
    return kStartupFailure;
  }
  return -1;  // go on: start, or hand the files to the running instance
}

void on_activate(GApplication* application, gpointer data) { show_window(application, *static_cast<Instance*>(data)); }

void on_open(GApplication* application, GFile** files, gint count, gchar*, gpointer data) {
  auto& instance = *static_cast<Instance*>(data);
  if (!show_window(application, instance)) return;
  std::vector<std::string> uris;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    uris.emplace_back(uri);
    g_free(uri);
  }
  instance.host.files->hand_over_uris(uris);
}

}  // namespace

int run_host(const AppContext& context, HostOptions options, const std::vector<std::string>& arguments) {
  const std::string id = options.application_id.empty() ? context.identifier : options.application_id;
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                              (options.single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
  GtkApplication* application = gtk_application_new(id.c_str(), flags);
  GApplication* app = G_APPLICATION(application);
  g_application_add_main_option(app, "version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                "Print the version and exit", nullptr);
  g_application_set_option_context_parameter_string(app, "[FILE…]");
  g_application_set_option_context_summary(
      app, (context.description + "\n\nOpens GPX, FIT and TCX files (also gzipped), ZIP archives of them and folders.")
               .c_str());

  HostWindow host(context, options);
  Instance instance{host};
  g_signal_connect(app, "handle-local-options", G_CALLBACK(on_local_options), &instance);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &instance);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &instance);

  std::vector<char*> argv;
  std::string program = g_get_prgname() ? g_get_prgname() : "talvenor";
  argv.push_back(program.data());
  std::vector<std::string> copies(arguments);
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = g_application_run(app, static_cast<int>(argv.size() - 1), argv.data());
  // The window is gone; walks still under way end with the hand-off.
  host.files.reset();
  g_object_unref(application);
  return instance.status != 0 ? instance.status : status;
}

}  // namespace talvenor::gtk
