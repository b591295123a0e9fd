/*
 * Matches download outcomes to the page's questions in whichever order they arrive. A waiting
 * question sits in a multimap keyed by address, and an outcome nobody asked for sits in a bounded
 * queue; whichever side arrives second consumes the other.
 */
#include "download_ledger.h"

#include <algorithm>

namespace talvenor {

const char* outcome_name(DownloadOutcome::Kind kind) {
  switch (kind) {
    case DownloadOutcome::Kind::kSaved:
      return "saved";
    case DownloadOutcome::Kind::kCancelled:
      return "cancelled";
    // kFailed, and any value outside the enum, answer "failed".
    case DownloadOutcome::Kind::kFailed:
      break;
  }
  return "failed";
}

std::optional<DownloadOutcome> DownloadLedger::ask(const std::string& address, Waiter waiter) {
  // The search is linear, since the queue never holds more than kKeptOutcomes entries; the oldest
  // entry for an address is handed out first.
  auto known = std::find_if(unclaimed_.begin(), unclaimed_.end(),
                            [&](const auto& entry) { return entry.first == address; });
  if (known != unclaimed_.end()) {
    DownloadOutcome outcome = std::move(known->second);
    unclaimed_.erase(known);
    return outcome;
  }
  waiters_.emplace(address, waiter);
  return std::nullopt;
}

std::vector<DownloadLedger::Waiter> DownloadLedger::settle(const std::string& address,
                                                           DownloadOutcome outcome) {
  std::vector<Waiter> answered;
  auto [first, last] = waiters_.equal_range(address);
  for (auto it = first; it != last; ++it) answered.push_back(it->second);
  waiters_.erase(first, last);
  if (answered.empty()) {
    unclaimed_.emplace_back(address, std::move(outcome));
    // The 33rd unclaimed outcome pushes out the oldest one, and a later ask() for that address
    // then waits.
    if (unclaimed_.size() > kKeptOutcomes) unclaimed_.pop_front();
  }
  return answered;
}

std::vector<DownloadLedger::Waiter> DownloadLedger::reset() {
  std::vector<Waiter> unanswered;
  for (const auto& [address, waiter] : waiters_) unanswered.push_back(waiter);
  waiters_.clear();
  unclaimed_.clear();
  return unanswered;
}

}  // namespace talvenor
