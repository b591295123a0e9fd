// Whether the machine has a GPU that WebKit's DMA-BUF renderer can draw with.
#pragma once

#include <filesystem>

namespace talvenor {

// Whether `dri_dir` (normally /dev/dri) holds a render node ("renderD128" and so on): a GPU
// device that clients may draw with. A missing or unreadable folder holds none.
bool has_render_node(const std::filesystem::path& dri_dir);

}  // namespace talvenor
