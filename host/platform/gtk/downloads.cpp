#include "host_parts.h"

namespace talvenor::gtk {
namespace {

struct DownloadState {
  GtkWindow* window;
  const HostOptions* options;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  const auto* state = static_cast<const DownloadState*>(data);
  const std::string path = state->options->choose_download_path
                               ? state->options->choose_download_path(state->window, suggested_name ? suggested_name : "")
                               : ask_download_path(state->window, suggested_name ? suggested_name : "");
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The save dialog has already asked before replacing an existing file.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

}  // namespace

std::string ask_download_path(GtkWindow* parent, const std::string& suggested_name) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save file", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
  std::string path;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    if (chosen) path = chosen;
    g_free(chosen);
  }
  g_object_unref(dialog);
  return path;
}

void install_downloads(WebKitWebContext* web_context, GtkWindow* window, const HostOptions& options) {
  auto* state = new DownloadState{window, &options};
  g_signal_connect_data(web_context, "download-started", G_CALLBACK(on_download_started), state,
                        [](gpointer data, GClosure*) { delete static_cast<DownloadState*>(data); },
                        GConnectFlags{});
}

}  // namespace talvenor::gtk
