// Files the user hands the application, on their way to the page's intake: dropped on the window
// (GTK drag and drop of text/uri-list: the web view itself would hand the page a file drag
// without its files), given on the command line or by a second start, or a folder chosen
// through the page's "Load folder…". Folders are walked off the main thread (path_walk.h), one
// hand-over after another, with progress and a stop; each hand-over becomes one batch that
// waits until the page takes it ("files.take"), and each of its files is then readable once by
// the page under a one-time address of its own origin, streamed from disk. Nothing else on
// disk becomes readable.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "one_time_files.h"
#include "path_walk.h"

namespace talvenor::gtk {

struct HostWindow;

class FileHandoff : public std::enable_shared_from_this<FileHandoff> {
 public:
  explicit FileHandoff(HostWindow& host) : host_(host) {}
  FileHandoff(const FileHandoff&) = delete;
  FileHandoff& operator=(const FileHandoff&) = delete;
  ~FileHandoff();

  // Walks `paths` (after any hand-over still walking) into a batch for the page; `refused`
  // joins its report as they are (paths that were never local files).
  void hand_over(std::vector<std::filesystem::path> paths, std::vector<RefusedPath> refused = {});
  // The addresses of a drop: local file: addresses are handed over, any other is refused.
  void hand_over_uris(const std::vector<std::string>& uris);
  // Tells the page that files are dragged over the window, or no longer are.
  void set_dragging(bool over);

  // The page's operations: the waiting batches as JSON (and every file of them offered under
  // a one-time address), stopping the walks, choosing folders.
  std::string take_batches();
  void stop_walks();
  void choose_folders(WebKitScriptMessageReply* reply);

  // Answers a request of the page's scheme for a handed file; false for any other address.
  bool answer(WebKitURISchemeRequest* request);
  // The page was replaced: the addresses it was told are withdrawn.
  void page_replaced() { offers_.clear(); }

 private:
  struct Job {
    std::vector<std::filesystem::path> paths;
    std::vector<RefusedPath> refused;
    std::atomic<bool> stop{false};
    WalkOutcome outcome;
  };

  void start_next_walk();
  void walk_finished();
  void tell_page(const std::string& event_json);

  HostWindow& host_;
  std::deque<std::shared_ptr<Job>> jobs_;  // the first one walks while worker_ runs
  std::thread worker_;
  // Walks done and not yet taken by the page: each one batch of files.
  std::vector<WalkOutcome> batches_;
  OneTimeFiles offers_;
};

// Receives file drops on the web view: a drag of files from outside the window is the host's
// (the page is told while it is over the window), any other drag stays the web view's.
void install_file_drops(HostWindow& host);

// For the host's test build, standing in for a drag source: what a drag of files over the
// window of `view` and a drop of `uris` on it do.
void simulate_file_drag(WebKitWebView* view, bool over);
void simulate_file_drop(WebKitWebView* view, const std::vector<std::string>& uris);

}  // namespace talvenor::gtk
