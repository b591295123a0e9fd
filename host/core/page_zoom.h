// Page zoom levels: the steps Ctrl+plus and Ctrl+minus go through, as a factor of the page's
// own size (1 = 100 %). Pure logic.
#pragma once

#include <optional>
#include <string_view>

namespace talvenor {

enum class ZoomStep { kIn, kOut, kReset };

// "in", "out" or "reset", as the page names them.
std::optional<ZoomStep> parse_zoom_step(std::string_view name);

// The level after `step` from `current`: the next of the fixed levels above or below it (the
// ends stay where they are), or 1 for kReset. A level between two steps goes to the nearer one
// in the step's direction.
double zoom_level_after(double current, ZoomStep step);

}  // namespace talvenor
