// What the web view may load. The page is the whole application: replacing its document (a
// script setting location, a plain link, a reload, a dropped file) discards everything the user
// has loaded, so only the host's own loads of the start page may put a document into the main
// frame. Outside addresses never load in the web view at all; new-window links reach the system
// through the bridge instead.
#pragma once

#include <string>
#include <string_view>

namespace talvenor {

class NavigationPolicy {
 public:
  NavigationPolicy(std::string origin, std::string start_uri)
      : origin_(std::move(origin)), start_uri_(std::move(start_uri)) {}

  // The host is about to load the start page (at start, or after the web process was lost).
  void expect_host_load() { host_load_expected_ = true; }

  // Whether any frame may begin to load `target`: addresses of the page origin and local
  // content (blob:, data:, a frame's own about:srcdoc) may; everything else is refused, about:blank
  // included: it is shown without an answer that may_replace_page() could refuse, so in the main
  // frame it would replace the page. Whether the main frame may show the result of what may
  // load is decided by may_replace_page().
  bool may_navigate(std::string_view target) const;

  // Whether the main frame may replace its document with the one loaded from `target`: only the
  // start page, once for each expect_host_load().
  bool may_replace_page(std::string_view target);

  // Whether `committed`, the address of the document the main frame shows, is the start page
  // (a fragment of it included). Anything else means the page was lost, and the host loads the
  // start page again.
  bool holds_page(std::string_view committed) const;

 private:
  std::string origin_;
  std::string start_uri_;
  bool host_load_expected_ = false;
};

}  // namespace talvenor
