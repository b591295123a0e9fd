/*
 * Decides loads by plain prefix tests on address strings.
 */
#include "navigation_policy.h"

namespace talvenor {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool NavigationPolicy::may_navigate(std::string_view target) const {
  // The origin must be followed by the end or by '/', '?' or '#', so a longer host that merely
  // begins with the origin is not the page's own.
  const bool own_page =
      starts_with(target, origin_) &&
      (target.size() == origin_.size() || target.find_first_of("/?#", origin_.size()) == origin_.size());
  const bool local_content = starts_with(target, "blob:") || starts_with(target, "data:") || target == "about:srcdoc";
  return own_page || local_content;
}

bool NavigationPolicy::may_replace_page(std::string_view target) {
  // The expectation is consumed: a second start-page load without a new expect_host_load() is
  // refused.
  if (!host_load_expected_ || target != start_uri_) return false;
  host_load_expected_ = false;
  return true;
}

bool NavigationPolicy::holds_page(std::string_view committed) const {
  return starts_with(committed, start_uri_) &&
         (committed.size() == start_uri_.size() || committed[start_uri_.size()] == '#');
}

}  // namespace talvenor
