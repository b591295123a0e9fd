#include <cstdio>
#include <string>

#include "host_parts.h"

namespace talvenor::gtk {
namespace {

constexpr int kReload = 1;
constexpr int kClose = 2;

struct Recovery {
  HostWindow* host;
  GtkWidget* dialog = nullptr;  // the one dialog shown, however often the process ends
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return "was ended";
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  recovery->dialog = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Dismissing the dialog reloads too: a page whose process has ended can do nothing.
  if (response == kClose) {
    gtk_widget_destroy(GTK_WIDGET(recovery->host->window));
  } else {
    recovery->host->load_start_page();
  }
}

// Without this the window keeps showing the last frame of a page that no longer runs (a
// progress overlay stuck at "0%"), with no word of what happened.
void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  HostWindow& host = *recovery->host;
  std::fprintf(stderr, "talvenor: the web view's process %s; the page has to be loaded again\n",
               reason_text(reason));
  host.uncover();
  host.downloads.reset();
  if (recovery->dialog) return;

  GtkWidget* dialog =
      gtk_message_dialog_new(host.window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "The page stopped working");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "The process that shows %s's page %s. The rides and settings kept on this computer come back when "
      "the page is loaded again.",
      host.context.name.c_str(), reason_text(reason));
  gtk_window_set_title(GTK_WINDOW(dialog), host.context.main_window.title.c_str());
  const std::string close = "_Close " + host.context.name;
  gtk_dialog_add_button(GTK_DIALOG(dialog), close.c_str(), kClose);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Reload", kReload);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kReload);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), recovery);
  recovery->dialog = dialog;
  gtk_widget_show(dialog);
}

}  // namespace

void install_crash_recovery(HostWindow& host) {
  g_signal_connect_data(
      host.view, "web-process-terminated", G_CALLBACK(on_terminated), new Recovery{&host},
      [](gpointer data, GClosure*) { delete static_cast<Recovery*>(data); }, GConnectFlags{});
}

}  // namespace talvenor::gtk
