/*
 * Follows each download that the web view starts, asks where to save it and reports to the page
 * how it ended. One DownloadWatch is made per download and shared by its three handlers:
 * decide-destination and failed may record a failure, and finished turns that failure, or the
 * saved file's name, into an outcome for DownloadReports. DownloadReports matches the page's
 * requests, keyed by download address, with those outcomes through a DownloadLedger. It answers at
 * once when the outcome is already known and later otherwise, and it answers the waiters that
 * reset returns with an error when the page is replaced.
 */
#include <glib/gstdio.h>
#include <unistd.h>

#include "host_parts.h"

namespace talvenor::gtk {
namespace {

// One download from its start to its end: "failed" (a cancel included) comes before "finished".
struct DownloadWatch {
  HostWindow* host;
  std::string address;
  // Once set, on_failed keeps the earlier failure and on_finished reports it instead of a saved
  // file.
  std::optional<DownloadOutcome> failure;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  HostWindow* host = watch->host;
  const std::string name = suggested_name ? suggested_name : "";
  // A path chooser in the host options takes the place of the save dialog; an empty path means the
  // user declined, so the download is cancelled.
  const std::string path = host->options.choose_download_path
                               ? host->options.choose_download_path(host->window, name)
                               : ask_download_path(host->window, name);
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // WebKit reports an unwritable folder only as "Load request cancelled": say what it is.
  gchar* folder = g_path_get_dirname(path.c_str());
  // The folder must exist and be writable by this process. Otherwise the failure is recorded here,
  // before WebKit's own, so the page hears the folder's name rather than a bare cancel.
  const bool writable = g_file_test(folder, G_FILE_TEST_IS_DIR) && g_access(folder, W_OK) == 0;
  if (!writable)
    watch->failure = DownloadOutcome::failed(std::string("the folder ") + folder + " cannot be written to");
  g_free(folder);
  // An unwritable folder and a path that cannot become a file URI both cancel the download; in the
  // second case the failure that on_failed records is the cancel.
  gchar* uri = writable ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The save dialog has already asked before replacing an existing file.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  // TRUE tells WebKit that the destination was dealt with here, whether it was set or the download
  // was cancelled.
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  if (watch->failure) return;  // already known, more precisely
  // A cancel by the user is an outcome of its own; any other error passes the library's message to
  // the page.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    watch->failure = DownloadOutcome::cancelled();
  } else {
    watch->failure = DownloadOutcome::failed(error->message);
  }
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  DownloadOutcome outcome;
  if (watch->failure) {
    outcome = *watch->failure;
  } else {
    // Without a failure the download counts as saved; the page gets only the file's base name, or
    // an empty name when no destination can be read back.
    const char* destination = webkit_download_get_destination(download);
    gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    gchar* name = path ? g_path_get_basename(path) : nullptr;
    outcome = DownloadOutcome::saved(name ? name : "");
    g_free(name);
    g_free(path);
  }
  watch->host->downloads.settle(watch->address, outcome);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto* watch = new DownloadWatch{host, address ? address : "", std::nullopt};
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), watch);
  // The watch is freed with the finished handler's closure, which happens when the download object
  // goes or that handler is disconnected; the other two handlers use the same watch.
  g_signal_connect_data(
      download, "finished", G_CALLBACK(on_finished), watch,
      [](gpointer watched, GClosure*) { delete static_cast<DownloadWatch*>(watched); }, GConnectFlags{});
}

// The page's promise resolves with { outcome, fileName } or { outcome, reason }.
JSCValue* outcome_value(JSCContext* js, const DownloadOutcome& outcome) {
  // Each property value is released after it is set, leaving the object as its holder.
  JSCValue* object = jsc_value_new_object(js, nullptr, nullptr);
  auto set = [&](const char* name, const std::string& text) {
    JSCValue* value = jsc_value_new_string(js, text.c_str());
    jsc_value_object_set_property(object, name, value);
    g_object_unref(value);
  };
  set("outcome", outcome_name(outcome.kind));
  if (outcome.kind == DownloadOutcome::Kind::kSaved) set("fileName", outcome.file_name);
  if (outcome.kind == DownloadOutcome::Kind::kFailed) set("reason", outcome.reason);
  return object;
}

void answer(WebKitScriptMessageReply* reply, const DownloadOutcome& outcome) {
  // A fresh JSC context is made for each answer. The reference that ask took on the reply is
  // dropped here, so each reply is answered and released once.
  JSCContext* js = jsc_context_new();
  JSCValue* value = outcome_value(js, outcome);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_object_unref(js);
  webkit_script_message_reply_unref(reply);
}

}  // namespace

DownloadReports::~DownloadReports() {
  // Replies still waiting are released without an answer.
  for (auto& [waiter, reply] : replies_) webkit_script_message_reply_unref(reply);
}

void DownloadReports::ask(const std::string& address, WebKitScriptMessageReply* reply) {
  // The reply is referenced before anything else, because answer drops a reference on both paths:
  // the immediate one and a later settle.
  webkit_script_message_reply_ref(reply);
  // Each ask gets a new waiter number, so two asks for the same address are answered separately.
  const DownloadLedger::Waiter waiter = next_waiter_++;
  if (auto known = ledger_.ask(address, waiter)) {
    answer(reply, *known);
    return;
  }
  replies_.emplace(waiter, reply);
}

void DownloadReports::settle(const std::string& address, const DownloadOutcome& outcome) {
  for (DownloadLedger::Waiter waiter : ledger_.settle(address, outcome)) {
    auto it = replies_.find(waiter);
    // Waiters without a reply stored here are skipped.
    if (it == replies_.end()) continue;
    answer(it->second, outcome);
    replies_.erase(it);
  }
}

void DownloadReports::reset() {
  for (DownloadLedger::Waiter waiter : ledger_.reset()) {
    auto it = replies_.find(waiter);
    if (it == replies_.end()) continue;
    // Waiting replies get an error message instead of an outcome and are then released.
    webkit_script_message_reply_return_error_message(it->second, "the page was replaced");
    webkit_script_message_reply_unref(it->second);
    replies_.erase(it);
  }
}

// Runs the native save dialog modally with confirmation before overwriting; the path is empty on
// cancel or when no local file name comes back.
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

void install_downloads(WebKitWebContext* web_context, HostWindow& host) {
  // The host pointer has no destroy function, so the host must outlive the web context.
  g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), &host);
}

}  // namespace talvenor::gtk
