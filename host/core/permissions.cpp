/*
 * Grants live as (window label, operation) pairs in a set, so granting the same pair twice keeps
 * one entry.
 */
#include "permissions.h"

namespace talvenor {

void PermissionTable::grant(std::string window_label, std::string operation) {
  grants_.emplace(std::move(window_label), std::move(operation));
}

bool PermissionTable::allows(std::string_view window_label, std::string_view document_origin,
                             std::string_view operation) const {
  // A document of any other origin is refused, whatever grants its window holds.
  if (document_origin != origin_) return false;
  return grants_.contains(std::pair<std::string, std::string>(window_label, operation));
}

}  // namespace talvenor
