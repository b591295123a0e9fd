// How downloads that the page starts have ended, paired with the page's questions about them.
// The page asks about a download by its address (the blob: address it handed to the web view);
// the question and the end of the download reach the host on different channels, in either
// order. An outcome nobody has asked about yet is kept until it is asked for; only the most
// recent ones are kept, so downloads the page never asks about cannot pile up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvenor {

struct DownloadOutcome {
  enum class Kind { kSaved, kCancelled, kFailed };
  Kind kind = Kind::kFailed;
  std::string file_name;  // kSaved: the name of the file written (no folder)
  std::string reason;     // kFailed: why, in words the user can read

  static DownloadOutcome saved(std::string file_name) { return {Kind::kSaved, std::move(file_name), {}}; }
  static DownloadOutcome cancelled() { return {Kind::kCancelled, {}, {}}; }
  static DownloadOutcome failed(std::string reason) { return {Kind::kFailed, {}, std::move(reason)}; }

  friend bool operator==(const DownloadOutcome&, const DownloadOutcome&) = default;
};

// The text the page receives for an outcome's kind: "saved", "cancelled" or "failed".
const char* outcome_name(DownloadOutcome::Kind kind);

class DownloadLedger {
 public:
  using Waiter = std::uint64_t;
  static constexpr std::size_t kKeptOutcomes = 32;

  // The page asks how the download of `address` ended. Returns the outcome when it is already
  // known (and forgets it); otherwise remembers `waiter` for settle().
  std::optional<DownloadOutcome> ask(const std::string& address, Waiter waiter);

  // The download of `address` has ended. Returns the waiters to answer with `outcome` (and
  // forgets them); when nobody waits, keeps the outcome for a later ask().
  std::vector<Waiter> settle(const std::string& address, DownloadOutcome outcome);

  // Forgets everything (the page was replaced) and returns the waiters still unanswered.
  std::vector<Waiter> reset();

 private:
  std::multimap<std::string, Waiter> waiters_;
  std::deque<std::pair<std::string, DownloadOutcome>> unclaimed_;
};

}  // namespace talvenor
