// The walk of handed paths over a real folder tree (sub-folders, links that loop, pipes, missing
// and forbidden paths, the limits), and the one-time addresses the files are read under.
#include "path_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "one_time_files.h"

namespace talvenor {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, named from the process id and the test name, so
// parallel processes and sibling tests never share a tree.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("talvenor-walk-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes anything a previous run of the same test left behind.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // Permissions are added before ++it tries to enter the entry, so a folder set to no permissions
  // can be descended into and emptied. Errors, such as on broken links, are ignored so cleanup
  // goes on.
  void TearDown() override {
    // Forbidden folders must be opened again to be removed.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      std::error_code ignored;
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_);
  }
  // Creates any missing parent folders, writes a small body so the path is a regular file, and
  // returns the absolute path for handing to the walk.
  fs::path file(const std::string& relative) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "data";
    return path;
  }
  // Keeps the walk's order, so comparisons also check that results are sorted.
  std::vector<std::string> relative(const std::vector<fs::path>& paths) const {
    std::vector<std::string> names;
    for (const fs::path& path : paths) names.push_back(fs::relative(path, root_).string());
    return names;
  }
  fs::path root_;
};

// Accepted names end in gpx, fit or tcx, optionally followed by .gz, or in zip, in any letter
// case. A name made only of the extension, ".gpx", counts, but a bare "gz", a gz wrapped around
// zip or tar, and a trailing .bak do not.
TEST(PathWalk, IntakeFileNames) {
  const std::pair<const char*, bool> cases[] = {
      {"ride.gpx", true},  {"RIDE.GPX", true},     {"a.fit", true},      {"b.tcx", true},
      {"c.gpx.gz", true},  {"d.FIT.GZ", true},     {"export.zip", true}, {"e.gz", false},
      {"notes.txt", false}, {"gpx", false},        {".gpx", true},       {"archive.zip.gz", false},
      {"ride.gpx.bak", false}, {"tcx.tar.gz", false},
  };
  for (const auto& [name, wanted] : cases) EXPECT_EQ(is_intake_file_name(name), wanted) << name;
}

// b.fit is created before a.gpx yet is listed after it, so each folder's files come out sorted.
// notes.txt and photo.jpg are not intake names and only raise skipped to 2.
TEST_F(Tree, FoldersAreWalkedForTrackFilesAndTheRestCounted) {
  file("Activity/b.fit");
  file("Activity/a.gpx");
  file("Activity/deep/er/c.tcx.gz");
  file("Activity/notes.txt");
  file("Activity/photo.jpg");
  file("export.zip");
  const fs::path odd = file("odd.dat");  // given by name: taken whatever its name
  WalkOutcome outcome = walk_paths({root_ / "Activity", root_ / "export.zip", odd});
  EXPECT_EQ(relative(outcome.files),
            (std::vector<std::string>{"Activity/a.gpx", "Activity/b.fit", "Activity/deep/er/c.tcx.gz", "export.zip",
                                      "odd.dat"}));
  EXPECT_EQ(outcome.skipped, 2u);
  EXPECT_TRUE(outcome.refused.empty());
  EXPECT_FALSE(outcome.stopped);
}

// a.gpx can be reached through rides, again, up and link.gpx, yet it is listed once, so repeats
// are judged by the file reached, not by the path used. A broken link with a track name is refused
// as missing; one without is only skipped.
TEST_F(Tree, LinksAreFollowedButLoopsAndRepeatsAreNot) {
  file("rides/a.gpx");
  fs::create_directory_symlink(root_, root_ / "rides" / "up");     // a loop back to the top
  fs::create_directory_symlink(root_ / "rides", root_ / "again");  // the same folder twice
  fs::create_symlink(root_ / "rides" / "a.gpx", root_ / "link.gpx");
  fs::create_symlink(root_ / "nowhere.gpx", root_ / "broken.gpx");
  fs::create_symlink(root_ / "nowhere.txt", root_ / "broken.txt");
  WalkOutcome outcome = walk_paths({root_, root_ / "rides"});
  EXPECT_EQ(outcome.files.size(), 1u);
  ASSERT_EQ(outcome.refused.size(), 1u);
  EXPECT_EQ(relative({outcome.refused[0].path})[0], "broken.gpx");
  EXPECT_EQ(outcome.refused[0].problem, PathProblem::kMissing);
  EXPECT_EQ(outcome.skipped, 1u);  // broken.txt
}

// Refusals come in the order the paths were handed, and entries found inside a handed folder come
// at that folder's place. Under root the permission refusals do not happen, so they are expected
// only otherwise.
TEST_F(Tree, PathsThatCannotBeReadAreNamedWithWhy) {
  const fs::path forbidden = file("forbidden.gpx");
  fs::permissions(forbidden, fs::perms::none);
  file("locked/inside.gpx");
  fs::permissions(root_ / "locked", fs::perms::none);
  const fs::path pipe = root_ / "pipe.gpx";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  file("shelf/pipe-inside.gpx");
  // A FIFO with a track name inside a walked folder is refused as not a file, while the regular
  // file beside it, named like a pipe, is still taken.
  ASSERT_EQ(mkfifo((root_ / "shelf" / "named.fit").c_str(), 0600), 0);
  const bool privileged = geteuid() == 0;  // the superuser reads what is forbidden
  WalkOutcome outcome =
      walk_paths({root_ / "missing.gpx", forbidden, root_ / "locked", pipe, "/dev/null", root_ / "shelf"});
  std::vector<std::pair<std::string, PathProblem>> refused;
  for (const RefusedPath& item : outcome.refused) refused.emplace_back(item.path, item.problem);
  std::vector<std::pair<std::string, PathProblem>> expected = {{(root_ / "missing.gpx").string(), PathProblem::kMissing}};
  if (!privileged) {
    expected.emplace_back(forbidden.string(), PathProblem::kNoPermission);
    expected.emplace_back((root_ / "locked").string(), PathProblem::kNoPermission);
  }
  expected.emplace_back(pipe.string(), PathProblem::kNotAFile);
  expected.emplace_back("/dev/null", PathProblem::kNotAFile);
  expected.emplace_back((root_ / "shelf" / "named.fit").string(), PathProblem::kNotAFile);
  EXPECT_EQ(refused, expected);
  EXPECT_EQ(relative(outcome.files).back(), "shelf/pipe-inside.gpx");
  EXPECT_EQ(describe(PathProblem::kNotAFile), "a device or pipe, not a file");
}

TEST_F(Tree, LimitsAndStop) {
  for (int i = 0; i < 10; ++i) file("many/" + std::to_string(i) + ".gpx");
  file("a/b/c/d/e.gpx");

  // Ten files are available and four are allowed, so the walk stops at four and reports that it
  // reached the limit.
  WalkOutcome limited = walk_paths({root_ / "many"}, {.max_files = 4});
  EXPECT_EQ(limited.files.size(), 4u);
  EXPECT_TRUE(limited.at_limit);

  // With max_depth 2 from a, the walk refuses a/b/c/d as too deep, so e.gpx is never found and the
  // folder is named instead.
  WalkOutcome shallow = walk_paths({root_ / "a"}, {.max_depth = 2});
  EXPECT_TRUE(shallow.files.empty());
  ASSERT_EQ(shallow.refused.size(), 1u);
  EXPECT_EQ(relative({shallow.refused[0].path})[0], "a/b/c/d");
  EXPECT_EQ(shallow.refused[0].problem, PathProblem::kTooDeep);

  // Progress is reported as the walk goes, and the answer stops it where it is.
  std::vector<std::size_t> seen;
  // The callback returns false once five files are in. The walk then stops with exactly five and
  // reports the counts 0, 2 and 5 along the way.
  WalkOutcome stopped = walk_paths({root_ / "many"}, {.progress_every = 3}, [&seen](const WalkOutcome& so_far) {
    seen.push_back(so_far.files.size());
    return so_far.files.size() < 5;
  });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.files.size(), 5u);
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 2, 5}));
}

// The same path offered twice gets two distinct addresses. Each address gives its path back once,
// and only on an exact match.
TEST(OneTimeFiles, AnOfferIsReadOnceUnderAnAddressThatCannotBeGuessed) {
  OneTimeFiles files;
  const std::string first = files.offer("/rides/a.gpx");
  const std::string second = files.offer("/rides/a.gpx");
  ASSERT_TRUE(OneTimeFiles::is_handed_address(first));
  EXPECT_EQ(first.size(), OneTimeFiles::kPrefix.size() + 32);
  EXPECT_NE(first, second);
  EXPECT_EQ(files.take(first), fs::path("/rides/a.gpx"));
  EXPECT_EQ(files.take(first), std::nullopt);  // used
  EXPECT_EQ(files.take(std::string(OneTimeFiles::kPrefix) + "00000000000000000000000000000000"), std::nullopt);
  // Dropping the last character of a real address is not enough, so matching is whole-address and
  // not by prefix.
  EXPECT_EQ(files.take(second.substr(0, second.size() - 1)), std::nullopt);  // a prefix of a real one
  EXPECT_EQ(files.take("/index.html"), std::nullopt);
  // clear withdraws every open offer at once, including ones never taken.
  files.clear();
  EXPECT_EQ(files.take(second), std::nullopt);  // withdrawn with the page that was told it

  // Tokens are spread over all 128 bits: a thousand of them, no repeats, every digit in use.
  std::set<std::string> tokens;
  std::set<char> digits;
  // A thousand 32-character tokens, all distinct, that together use all sixteen digit values.
  for (int i = 0; i < 1000; ++i) {
    std::string token = random_token();
    ASSERT_EQ(token.size(), 32u);
    digits.insert(token.begin(), token.end());
    tokens.insert(std::move(token));
  }
  EXPECT_EQ(tokens.size(), 1000u);
  EXPECT_EQ(digits.size(), 16u);
}

}  // namespace
}  // namespace talvenor
