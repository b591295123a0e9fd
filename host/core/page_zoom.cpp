#include "page_zoom.h"

#include <array>

namespace talvenor {
namespace {

constexpr std::array kLevels{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels read back from the web view may differ from the ones set in the last digits.
constexpr double kSame = 0.005;

}  // namespace

std::optional<ZoomStep> parse_zoom_step(std::string_view name) {
  if (name == "in") return ZoomStep::kIn;
  if (name == "out") return ZoomStep::kOut;
  if (name == "reset") return ZoomStep::kReset;
  return std::nullopt;
}

double zoom_level_after(double current, ZoomStep step) {
  switch (step) {
    case ZoomStep::kReset:
      return 1.0;
    case ZoomStep::kIn:
      for (double level : kLevels)
        if (level > current + kSame) return level;
      return kLevels.back();
    case ZoomStep::kOut:
      for (auto it = kLevels.rbegin(); it != kLevels.rend(); ++it)
        if (*it < current - kSame) return *it;
      return kLevels.front();
  }
  return current;
}

}  // namespace talvenor
