/*
 * Looks for a render node by its name prefix among the folder's direct entries.
 */
#include "render_node.h"

#include <string>
#include <system_error>

namespace talvenor {

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code error;
  // An error on opening or on any step ends the loop, so the answer is false unless a node was
  // already seen.
  for (std::filesystem::directory_iterator entry(dri_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace talvenor
