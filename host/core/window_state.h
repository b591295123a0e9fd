// The main window's size, position, maximised state and page zoom as kept between runs: a small
// key file of its own in the user's configuration folder. Reading accepts only what a window can
// take (sizes no smaller than the window's minimum, a zoom within the page zoom's levels) and falls back to
// the defaults for anything else, so a damaged or hand-edited file never keeps the window from
// opening.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

struct WindowState {
  int width = 0;
  int height = 0;
  // Where the window manager allows the application to place its windows (not under Wayland).
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  double zoom = 1.0;
};

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;
inline constexpr int kMaxWindowSide = 32768;

// The state in `text` (as format_window_state writes it); nothing when it holds no usable size.
// Sizes below the minimum are raised to it.
std::optional<WindowState> parse_window_state(std::string_view text, int min_width, int min_height);

std::string format_window_state(const WindowState& state);

}  // namespace talvenor
