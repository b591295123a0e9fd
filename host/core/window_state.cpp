/*
 * Reads and writes a key file in which only the [Window] group counts. Parsing goes line by line,
 * notes whether the current group is that one and keeps the last value of each known key. Writing
 * emits the same keys in the form the parser reads.
 */
#include "window_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace talvenor {
namespace {

constexpr std::string_view kGroup = "[Window]";

// Carriage returns are stripped too, so a file saved with CRLF line ends parses the same.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> number(std::string_view s) {
  T value{};
  // from_chars takes no leading '+' or space and ignores the locale; any text after the number
  // rejects the whole value, so "800px" gives nothing.
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<WindowState> parse_window_state(std::string_view text, int min_width, int min_height) {
  WindowState state;
  std::optional<int> width;
  std::optional<int> height;
  bool in_group = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // A last line without a newline is still read, and the loop ends once the text is used up.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other header, such as "[Other]", turns keys off until "[Window]" appears again; keys
      // before any header are ignored.
      in_group = line == kGroup;
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_group || eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    // Sizes must lie in 1..kMaxWindowSide; positions may be negative, down to -kMaxWindowSide.
    const auto side = [](std::optional<int> v) {
      return v && *v > 0 && *v <= kMaxWindowSide ? v : std::nullopt;
    };
    const auto place = [](std::optional<int> v) {
      return v && std::abs(*v) <= kMaxWindowSide ? v : std::nullopt;
    };
    // A later line for the same key replaces an earlier one: an invalid later width, height, x or
    // y clears a valid earlier value, while an invalid zoom leaves the earlier zoom in place, and
    // a maximized value other than "true" means false.
    if (key == "width") width = side(number<int>(value));
    else if (key == "height") height = side(number<int>(value));
    else if (key == "x") state.x = place(number<int>(value));
    else if (key == "y") state.y = place(number<int>(value));
    else if (key == "maximized") state.maximized = value == "true";
    else if (key == "zoom") {
      const auto zoom = number<double>(value);
      if (zoom && std::isfinite(*zoom) && *zoom >= kMinZoom && *zoom <= kMaxZoom) state.zoom = *zoom;
    }
  }
  // Example with a minimum of 640x480: width=300 and height=900 give 640x900; if either key is
  // missing, the whole state is refused.
  if (!width || !height) return std::nullopt;
  state.width = std::max(*width, min_width);
  state.height = std::max(*height, min_height);
  // A position needs both coordinates; one alone is dropped too.
  if (!state.x || !state.y) state.x = state.y = std::nullopt;
  return state;
}

std::string format_window_state(const WindowState& state) {
  std::string out = "[Window]\n";
  out += "width=" + std::to_string(state.width) + "\n";
  out += "height=" + std::to_string(state.height) + "\n";
  // The position is written only as a pair, which matches what parsing keeps.
  if (state.x && state.y) {
    out += "x=" + std::to_string(*state.x) + "\n";
    out += "y=" + std::to_string(*state.y) + "\n";
  }
  out += std::string("maximized=") + (state.maximized ? "true" : "false") + "\n";
  // to_chars writes the same digits whatever the locale (GTK sets the user's).
  char zoom[32];
  // to_chars without a format gives the shortest text that reads back to the same double, so 1.25
  // is written as "1.25".
  const auto written = std::to_chars(zoom, zoom + sizeof zoom, state.zoom);
  out += "zoom=" + std::string(zoom, written.ptr) + "\n";
  return out;
}

}  // namespace talvenor
