/*
 * Walks the paths the user handed over and collects the files to load. A Walk holds the outcome,
 * the folders entered, the files taken and an entry counter. given() sorts each handed path into
 * file or folder, and folder() lists and sorts a folder's entries before recursing. take() checks
 * that a file can be read, drops duplicates and enforces the file limit. A false answer from
 * keep_going, or reaching the limit, stops the whole walk.
 */
#include "path_walk.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <system_error>

namespace talvenor {
namespace {

namespace fs = std::filesystem;

PathProblem problem_of(const std::error_code& error) {
  // not_a_directory counts as missing: it arises when a file stands where the path expects a
  // folder.
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
    return PathProblem::kMissing;
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return PathProblem::kNoPermission;
  return PathProblem::kUnreadable;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  // Only the text's letters are lowered, so `ending` must be given in lower case.
  return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

class Walk {
 public:
  // Holds the limits and the callback by reference; walk_paths() keeps both alive for the whole
  // run.
  Walk(const WalkLimits& limits, const std::function<bool(const WalkOutcome&)>& keep_going)
      : limits_(limits), keep_going_(keep_going) {}

  WalkOutcome run(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
      if (!still_going()) break;
      given(path);
    }
    return std::move(outcome_);
  }

 private:
  bool done() const { return outcome_.stopped || outcome_.at_limit; }

  bool still_going() {
    // The callback is not called once the walk is done, and its refusal is remembered in
    // outcome_.stopped.
    if (!done() && keep_going_ && !keep_going_(outcome_)) outcome_.stopped = true;
    return !done();
  }

  void refuse(const fs::path& path, PathProblem problem) { outcome_.refused.push_back({path.string(), problem}); }

  // A path the user named: a file is taken whatever its name.
  void given(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) return refuse(path, problem_of(error));
    if (fs::is_directory(status)) return folder(path, 0);
    if (!fs::is_regular_file(status)) return refuse(path, PathProblem::kNotAFile);
    take(path);
  }

  void take(const fs::path& path) {
    // Opening it is the one test of reading that every system answers the same way.
    if (!std::ifstream(path, std::ios::binary)) return refuse(path, PathProblem::kNoPermission);
    std::error_code error;
    const fs::path key = fs::canonical(path, error);
    // Duplicates by canonical path are dropped silently; when canonical fails, the path as given
    // is the key.
    if (!taken_.insert(error ? path : key).second) return;
    // The file that exceeds the limit is already in taken_ but not listed: with max_files 2, the
    // third distinct file sets at_limit.
    if (outcome_.files.size() >= limits_.max_files) {
      outcome_.at_limit = true;
      return;
    }
    outcome_.files.push_back(path);
  }

  void folder(const fs::path& path, int depth) {
    std::error_code error;
    const fs::path key = fs::canonical(path, error);
    if (error) return refuse(path, problem_of(error));
    // Entered once: a link back up the tree (or to a folder already walked) ends here.
    if (!entered_.insert(key).second) return;
    std::vector<fs::path> entries;
    // All entries are listed before any is handled, so an error partway through refuses the whole
    // folder.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
    if (error) return refuse(path, problem_of(error));
    // Sorting fixes the order, and so which files fit under max_files.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
      // seen_ counts entries across all folders; a progress_every of 0 is treated as 1.
      if (++seen_ % std::max<std::size_t>(1, limits_.progress_every) == 0 && !still_going()) return;
      // take() or a nested folder may have hit the limit.
      if (done()) return;
      const fs::file_status status = fs::status(entry, error);
      const bool wanted = is_intake_file_name(entry.filename().string());
      if (error) {
        // A link that points nowhere is named only where it stands for a track file.
        if (wanted) refuse(entry, problem_of(error));
        else ++outcome_.skipped;
      } else if (fs::is_directory(status)) {
        // Handed folders are depth 0: with max_depth 1 their subfolders are walked, but folders
        // inside those are refused.
        if (depth >= limits_.max_depth) refuse(entry, PathProblem::kTooDeep);
        else folder(entry, depth + 1);
      } else if (!wanted) {
        ++outcome_.skipped;
      } else if (fs::is_regular_file(status)) {
        take(entry);
      } else {
        refuse(entry, PathProblem::kNotAFile);
      }
    }
  }

  const WalkLimits& limits_;
  const std::function<bool(const WalkOutcome&)>& keep_going_;
  WalkOutcome outcome_;
  std::set<fs::path> entered_;
  std::set<fs::path> taken_;
  std::size_t seen_ = 0;
};

}  // namespace

bool is_intake_file_name(std::string_view name) {
  // One ".gz" is stripped first, so "run.GPX.gz" is taken. A ".zip" is taken as it stands, but
  // "x.zip.gz" is not.
  if (ends_with_ignoring_case(name, ".gz")) name.remove_suffix(3);
  else if (ends_with_ignoring_case(name, ".zip")) return true;
  static constexpr std::array<std::string_view, 3> kTrackEndings = {".gpx", ".fit", ".tcx"};
  return std::any_of(kTrackEndings.begin(), kTrackEndings.end(),
                     [name](std::string_view ending) { return ends_with_ignoring_case(name, ending); });
}

std::string_view describe(PathProblem problem) {
  switch (problem) {
    case PathProblem::kMissing:
      return "no such file";
    case PathProblem::kNoPermission:
      return "no permission to read it";
    case PathProblem::kNotAFile:
      return "a device or pipe, not a file";
    case PathProblem::kTooDeep:
      return "a folder nested too deeply";
    case PathProblem::kNotLocal:
      return "not a file on this computer";
    case PathProblem::kUnreadable:
      break;
  }
  // kUnreadable, and any value outside the enum, share the general text.
  return "the system cannot read it";
}

WalkOutcome walk_paths(const std::vector<fs::path>& paths, const WalkLimits& limits,
                       const std::function<bool(const WalkOutcome&)>& keep_going) {
  return Walk(limits, keep_going).run(paths);
}

}  // namespace talvenor
