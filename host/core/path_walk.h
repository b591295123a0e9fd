// The files behind paths the user hands the application (dropped on the window, chosen as a
// folder, given on the command line): a file is taken as it is (intake tells what it holds), a
// folder is walked through its sub-folders for the files intake reads, by their names (GPX, FIT,
// TCX, each also gzipped, and ZIP archives), and the other files in it are counted. Symbolic
// links are followed, but a folder is entered once however it is reached, so links that loop
// end the walk of that branch. A path that cannot be read is named with why. Portable: no UI
// toolkit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvenor {

struct WalkLimits {
  // Files taken, at most; the walk ends there and says so.
  std::size_t max_files = 100'000;
  // Folders below a given folder entered, at most; deeper ones are named as not read.
  int max_depth = 32;
  // How often (in directory entries seen) progress is reported.
  std::size_t progress_every = 256;
};

// Why a path gives no file to read.
enum class PathProblem {
  kMissing,       // nothing is there (or a link points nowhere)
  kNoPermission,  // the user may not read it
  kNotAFile,      // a device, a pipe, a socket
  kTooDeep,       // a folder below the depth limit
  kNotLocal,      // an address of another computer or service (a drop from a browser)
  kUnreadable,    // any other failure of the system
};

struct RefusedPath {
  std::string path;
  PathProblem problem;
};

struct WalkOutcome {
  // The files to read, in the order given; a folder's files sorted by path. Each file once.
  std::vector<std::filesystem::path> files;
  std::vector<RefusedPath> refused;
  // Files inside folders that intake does not read.
  std::size_t skipped = 0;
  // The walk was stopped (by the caller) or ended at the limit of files.
  bool stopped = false;
  bool at_limit = false;
};

// Whether intake reads a file of this name: .gpx, .fit, .tcx, the same with .gz, .zip (any case).
bool is_intake_file_name(std::string_view name);

// A few words for the user on why a path was not read ("no such file", "a device or pipe, not a
// file", ...).
std::string_view describe(PathProblem problem);

// Walks `paths`. `keep_going` is asked with the outcome so far every limits.progress_every
// entries and before each given path; false stops the walk (outcome.stopped).
WalkOutcome walk_paths(const std::vector<std::filesystem::path>& paths, const WalkLimits& limits = {},
                       const std::function<bool(const WalkOutcome&)>& keep_going = {});

}  // namespace talvenor
