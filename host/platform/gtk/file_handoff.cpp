/*
 * Brings files from outside into the page: drops from other programs, folders chosen in a dialog
 * and URIs handed over by other callers all become jobs in one queue. Only the front job is
 * walked, on one worker thread. Its progress and its end come back to the main thread through idle
 * callbacks that hold the hand-off only weakly, so they do nothing once it is gone. Finished walks
 * wait as batches until take_batches is called; each file is then offered under an address that
 * the scheme handler answers by reading that file. Events reach the page only while it shows the
 * host's origin.
 */
#include "file_handoff.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "bridge_request.h"
#include "host_parts.h"

namespace talvenor::gtk {
namespace {

namespace fs = std::filesystem;

// The key under which install_file_drops stores the HostWindow on the view, so that host_of can
// find it from the view alone.
constexpr char kHostWindowKey[] = "talvenor-host-window";
constexpr char kUriList[] = "text/uri-list";
// How often, at most, the page hears how a walk is going.
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// JSON string of UTF-8 text (names are made UTF-8 for display before they get here).
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string display_name(const fs::path& path, bool whole) {
  // GLib's display functions turn file-system bytes into valid UTF-8, which json_string relies on;
  // "whole" picks the full path (used for refused paths) over the base name (used for files).
  gchar* name = whole ? g_filename_display_name(path.c_str()) : g_filename_display_basename(path.c_str());
  std::string text = name;
  g_free(name);
  return text;
}

// Runs `run` on the main thread while the hand-off still exists.
template <typename Run>
void on_main_thread(std::weak_ptr<FileHandoff> handoff, Run run) {
  struct Call {
    std::weak_ptr<FileHandoff> handoff;
    Run run;
  };
  // g_idle_add_full may be called from the worker thread, and the callback runs once on the main
  // loop. The heap Call is deleted by the destroy function after that run, and lock fails once no
  // shared owner is left, so run is then skipped.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        if (auto alive = call->handoff.lock()) call->run(*alive);
        return G_SOURCE_REMOVE;
      },
      new Call{std::move(handoff), std::move(run)}, +[](gpointer data) { delete static_cast<Call*>(data); });
}

// Null when install_file_drops has not run on this view.
HostWindow* host_of(WebKitWebView* view) {
  return static_cast<HostWindow*>(g_object_get_data(G_OBJECT(view), kHostWindowKey));
}

// A drag of files from another program: it offers a list of addresses and has no source widget
// in this process (a drag that starts in the page stays the web view's).
bool is_outside_file_drag(GdkDragContext* context) {
  // A source widget in this process means the drag began inside the application, so the web view
  // keeps it.
  if (gtk_drag_get_source_widget(context)) return false;
  const GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  // Only a drag that offers text/uri-list counts; text or images dragged from another program go
  // to the web view.
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

// The files of a drop go to the page; the drag is over.
void receive_drop(HostWindow& host, const std::vector<std::string>& uris) {
  // The page's drag state is cleared before the files are queued, so the page stops showing the
  // drag even when the drop hands nothing over.
  host.files->set_dragging(false);
  host.files->hand_over_uris(uris);
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!is_outside_file_drag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  // Motion events keep coming during the drag, and each one tells the page again, not only the
  // first.
  static_cast<HostWindow*>(data)->files->set_dragging(true);
  return TRUE;  // the web view never sees this drag
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  if (!is_outside_file_drag(context)) return;
  static_cast<HostWindow*>(data)->files->set_dragging(false);
  // drag-leave returns nothing, so stopping the emission is what keeps WebKit's own handler from
  // seeing this drag.
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!is_outside_file_drag(context)) return FALSE;
  auto* host = static_cast<HostWindow*>(data);
  // The flag marks that the next drag-data-received answers this drop, because the web view may
  // ask for drag data of its own.
  host->awaiting_drop = true;
  // This asks the source for the URI list; the data arrives later, in on_drag_data_received.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  // Data that the web view asked for itself passes through to it untouched.
  if (!host->awaiting_drop) return;
  host->awaiting_drop = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(selection);
  // The drop is reported as successful only when the selection held a URI list; delete is FALSE,
  // so the source keeps its files.
  gtk_drag_finish(context, uris != nullptr, FALSE, time);
  std::vector<std::string> list;
  // An empty or missing list still reaches receive_drop, which ends the page's drag state, and
  // hand_over_uris then starts no job.
  for (gchar** uri = uris; uri && *uri; ++uri) list.emplace_back(*uri);
  g_strfreev(uris);
  receive_drop(*host, list);
}

}  // namespace

FileHandoff::~FileHandoff() {
  // Every queued job is marked to stop, so the running walk ends at its next check, and then the
  // destructor waits for the worker. The worker's last idle call then finds no hand-off and does
  // nothing.
  for (const auto& job : jobs_) job->stop = true;
  if (worker_.joinable()) worker_.join();
}

void FileHandoff::hand_over(std::vector<fs::path> paths, std::vector<RefusedPath> refused) {
  auto job = std::make_shared<Job>();
  job->paths = std::move(paths);
  job->refused = std::move(refused);
  jobs_.push_back(std::move(job));
  // A walk starts only when this job is the only one queued; otherwise walk_finished starts it in
  // turn, so at most one worker runs.
  if (jobs_.size() == 1) start_next_walk();
}

void FileHandoff::hand_over_uris(const std::vector<std::string>& uris) {
  std::vector<fs::path> paths;
  std::vector<RefusedPath> refused;
  for (const std::string& uri : uris) {
    gchar* hostname = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &hostname, nullptr);
    // A file URI with a host name counts as local only for "localhost" or this machine's name. Any
    // other host, or a URI that is not a file URI, is refused as not local, and the URI itself is
    // the name shown.
    const bool local = path && (!hostname || g_strcmp0(hostname, "localhost") == 0 ||
                                g_strcmp0(hostname, g_get_host_name()) == 0);
    if (local) paths.emplace_back(path);
    else refused.push_back({uri, PathProblem::kNotLocal});
    g_free(path);
    g_free(hostname);
  }
  // A list that gives neither paths nor refusals starts no job.
  if (!paths.empty() || !refused.empty()) hand_over(std::move(paths), std::move(refused));
}

void FileHandoff::start_next_walk() {
  // The front job stays queued until walk_finished, so hand_over sees more than one job while a
  // walk runs.
  if (jobs_.empty()) return;
  std::shared_ptr<Job> job = jobs_.front();
  // The page hears of a walk once it has taken a moment (a drop of a few files never shows one).
  worker_ = std::thread([job, self = weak_from_this()] {
    auto last = std::chrono::steady_clock::now();
    // The walk uses the default limits, so the callback is asked every 256 entries and before each
    // given path.
    job->outcome = walk_paths(job->paths, {}, [&](const WalkOutcome& so_far) {
      const auto now = std::chrono::steady_clock::now();
      // Example: calls at 0, 150 and 260 ms after the start send a single event, at 260 ms,
      // because last begins at the start of the walk.
      if (now - last >= kProgressEvery) {
        last = now;
        const std::string progress = R"({"event":"walking","found":)" + std::to_string(so_far.files.size()) +
                                     R"(,"skipped":)" + std::to_string(so_far.skipped) + "}";
        on_main_thread(self, [progress](FileHandoff& handoff) { handoff.tell_page(progress); });
      }
      // Returning false ends the walk with outcome.stopped set.
      return !job->stop;
    });
    // This is queued even after a stop, so walk_finished runs for the front job for as long as the
    // hand-off lives.
    on_main_thread(self, [](FileHandoff& handoff) { handoff.walk_finished(); });
  });
}

void FileHandoff::walk_finished() {
  // Joining first waits for the worker, which queued this call as its last step, so the outcome is
  // complete and worker_ can take the next thread.
  worker_.join();
  std::shared_ptr<Job> job = std::move(jobs_.front());
  jobs_.pop_front();
  WalkOutcome& outcome = job->outcome;
  // Paths refused before the walk come first, as they were given.
  outcome.refused.insert(outcome.refused.begin(), job->refused.begin(), job->refused.end());
  batches_.push_back(std::move(outcome));
  // The page is only told that batches are waiting; they stay until take_batches is called, so
  // several walks may pile up in between.
  tell_page(R"({"event":"files"})");
  start_next_walk();
}

void FileHandoff::stop_walks() {
  for (const auto& job : jobs_) job->stop = true;
}

void FileHandoff::set_dragging(bool over) {
  tell_page(over ? R"({"event":"drag","over":true})" : R"({"event":"drag","over":false})");
}

std::string FileHandoff::take_batches() {
  // Builds a JSON array with one object per batch: its files with name, address and size, its
  // refused paths with name and reason, and its counts and flags. The batches are then cleared, so
  // each one is handed out once.
  std::string json = "[";
  for (const WalkOutcome& batch : batches_) {
    if (json.size() > 1) json += ',';
    json += R"({"files":[)";
    for (const fs::path& file : batch.files) {
      std::string address;
      try {
        // Offering a file may throw system_error; that file is left out with a message on stderr,
        // and the rest of the batch still follows.
        address = offers_.offer(file);
      } catch (const std::system_error& error) {
        std::fprintf(stderr, "talvenor: %s\n", error.what());
        continue;
      }
      std::error_code no_size;
      // A size that cannot be read is sent as 0 instead of dropping the file.
      const auto size = fs::file_size(file, no_size);
      // Commas depend on the last character rather than on the index, because a file whose offer
      // failed leaves no entry.
      if (json.back() != '[') json += ',';
      json += R"({"name":)" + json_string(display_name(file, false)) + R"(,"address":)" + json_string(address) +
              R"(,"size":)" + std::to_string(no_size ? 0 : size) + "}";
    }
    json += R"(],"refused":[)";
    for (const RefusedPath& refused : batch.refused) {
      if (json.back() != '[') json += ',';
      json += R"({"name":)" + json_string(display_name(refused.path, true)) + R"(,"why":)" +
              json_string(describe(refused.problem)) + "}";
    }
    json += R"(],"skipped":)" + std::to_string(batch.skipped) + R"(,"stopped":)" +
            (batch.stopped ? "true" : "false") + R"(,"atLimit":)" + (batch.at_limit ? "true" : "false") + "}";
  }
  batches_.clear();
  return json + "]";
}

void FileHandoff::choose_folders(WebKitScriptMessageReply* reply) {
  std::vector<std::string> folders;
  // A folder chooser in the host options takes the place of the native dialog.
  if (host_.options.choose_folders) {
    folders = host_.options.choose_folders(host_.window);
  } else {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Load folder", host_.window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Load", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* item = chosen; item; item = item->next) folders.emplace_back(static_cast<char*>(item->data));
      g_slist_free_full(chosen, g_free);
    }
    g_object_unref(dialog);
  }
  JSCContext* js = jsc_context_new();
  // The reply says only whether any folder was chosen; the folders then go through the same queue
  // as drops, and their files arrive later as a batch.
  JSCValue* answer = jsc_value_new_boolean(js, !folders.empty());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_object_unref(js);
  if (!folders.empty()) hand_over(std::vector<fs::path>(folders.begin(), folders.end()));
}

bool FileHandoff::answer(WebKitURISchemeRequest* request) {
  const char* address = webkit_uri_scheme_request_get_path(request);
  // Paths that are not hand-off addresses return false, so the asset table answers them.
  if (!address || !OneTimeFiles::is_handed_address(address)) return false;
  GError* error = nullptr;
  GFileInputStream* stream = nullptr;
  // An address that take does not resolve gets a permission error instead of a file.
  if (auto path = offers_.take(address)) {
    GFile* file = g_file_new_for_path(path->c_str());
    // The file is opened at request time, so a file removed since the offer fails with
    // g_file_read's error.
    stream = g_file_read(file, nullptr, &error);
    g_object_unref(file);
  } else {
    error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "no file was handed over under this address");
  }
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return true;
  }
  // The size stays -1, meaning an unknown length, when the stream cannot report it.
  gint64 size = -1;
  if (GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)) {
    size = g_file_info_get_size(info);
    g_object_unref(info);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Read once: never kept where a second request could find it.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  return true;
}

void FileHandoff::tell_page(const std::string& event_json) {
  const char* uri = webkit_web_view_get_uri(host_.view);
  // Events are sent only while a page of the host's own origin is loaded; at any other time they
  // are dropped, not kept.
  if (!uri || origin_of(uri) != host_.context.origin()) return;
  // The event JSON is passed as a string literal, so the page's detail is that text and must be
  // parsed by the page.
  const std::string script =
      "document.dispatchEvent(new CustomEvent('talvenor:host', { detail: " + json_string(event_json) + " }));";
  // Evaluated in the host's named script world, with no result or callback requested.
  const std::string world(kHostScriptWorld);
  webkit_web_view_evaluate_javascript(host_.view, script.c_str(), static_cast<gssize>(script.size()), world.c_str(),
                                      nullptr, nullptr, nullptr, nullptr);
}

void install_file_drops(HostWindow& host) {
  // The view carries the host so that the simulate_* functions can reach it from the view alone.
  g_object_set_data(G_OBJECT(host.view), kHostWindowKey, &host);
  g_signal_connect(host.view, "drag-motion", G_CALLBACK(on_drag_motion), &host);
  g_signal_connect(host.view, "drag-leave", G_CALLBACK(on_drag_leave), &host);
  g_signal_connect(host.view, "drag-drop", G_CALLBACK(on_drag_drop), &host);
  g_signal_connect(host.view, "drag-data-received", G_CALLBACK(on_drag_data_received), &host);
  g_signal_connect(host.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // Each committed load, reloads included, calls page_replaced.
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<HostWindow*>(data)->files->page_replaced();
                   }),
                   &host);
}

// Takes the same path as a real drag for callers that have only the view; on a view without a host
// nothing happens.
void simulate_file_drag(WebKitWebView* view, bool over) {
  if (HostWindow* host = host_of(view)) host->files->set_dragging(over);
}

void simulate_file_drop(WebKitWebView* view, const std::vector<std::string>& uris) {
  if (HostWindow* host = host_of(view)) receive_drop(*host, uris);
}

}  // namespace talvenor::gtk
