// Which host operations a page may call: grants keyed by window label, valid only for documents
// of the host's own page origin. Anything not granted is refused.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace talvenor {

class PermissionTable {
 public:
  explicit PermissionTable(std::string origin) : origin_(std::move(origin)) {}

  // Grants `operation` ("module.method") to the window with this label.
  void grant(std::string window_label, std::string operation);

  // True when the window holds a grant for the operation and the calling document's origin is
  // the host's own page origin.
  bool allows(std::string_view window_label, std::string_view document_origin,
              std::string_view operation) const;

  const std::string& origin() const { return origin_; }

 private:
  std::string origin_;
  std::set<std::pair<std::string, std::string>, std::less<>> grants_;
};

}  // namespace talvenor
