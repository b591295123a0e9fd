#include "host_parts.h"

namespace talvenor::gtk {
namespace {

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* script_dialog = static_cast<WebKitScriptDialog*>(data);
  if (webkit_script_dialog_get_dialog_type(script_dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(script_dialog, response == GTK_RESPONSE_OK);
  }
  webkit_script_dialog_close(script_dialog);
  webkit_script_dialog_unref(script_dialog);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// WebKit's own dialogs are titled "JavaScript - <address>". The page's alert() and confirm()
// are the application speaking: show them titled with its name, with the usual buttons (Cancel
// before OK, OK the default, Escape cancels). The page waits for the answer; the window's event
// loop keeps running meanwhile.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script_dialog, gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script_dialog);
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // Under WebDriver the session answers dialogs itself; prompts and leave-page questions keep
  // WebKit's own dialogs (the page uses neither).
  if ((!confirm && type != WEBKIT_SCRIPT_DIALOG_ALERT) || webkit_web_view_is_controlled_by_automation(view))
    return FALSE;

  GtkWidget* dialog =
      gtk_message_dialog_new(host->window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                             webkit_script_dialog_get_message(script_dialog));
  gtk_window_set_title(GTK_WINDOW(dialog), host->context.main_window.title.c_str());
  if (confirm) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), webkit_script_dialog_ref(script_dialog));
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace

void install_script_dialogs(HostWindow& host) {
  g_signal_connect(host.view, "script-dialog", G_CALLBACK(on_script_dialog), &host);
}

}  // namespace talvenor::gtk
