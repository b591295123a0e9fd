#include <gtest/gtest.h>

#include "page_zoom.h"

namespace talvenor {
namespace {

TEST(PageZoom, StepsThroughTheLevelsAndStopsAtTheEnds) {
  struct Case {
    double from;
    ZoomStep step;
    double to;
  };
  const Case cases[] = {
      {1.0, ZoomStep::kIn, 1.1},       {1.1, ZoomStep::kIn, 1.25},   {1.0, ZoomStep::kOut, 0.9},
      {0.9, ZoomStep::kOut, 0.8},      {3.0, ZoomStep::kIn, 3.0},    {0.5, ZoomStep::kOut, 0.5},
      {1.5, ZoomStep::kReset, 1.0},    {0.5, ZoomStep::kReset, 1.0},
      // Read back a little off the level that was set: still that level.
      {1.0999999, ZoomStep::kIn, 1.25}, {0.9000001, ZoomStep::kOut, 0.8},
      // Between levels (set elsewhere): the nearer level in the step's direction.
      {1.2, ZoomStep::kIn, 1.25},      {1.2, ZoomStep::kOut, 1.1},   {7.0, ZoomStep::kOut, 3.0},
      {0.1, ZoomStep::kIn, 0.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(zoom_level_after(c.from, c.step), c.to) << c.from;
}

TEST(PageZoom, StepNames) {
  EXPECT_EQ(parse_zoom_step("in"), ZoomStep::kIn);
  EXPECT_EQ(parse_zoom_step("out"), ZoomStep::kOut);
  EXPECT_EQ(parse_zoom_step("reset"), ZoomStep::kReset);
  EXPECT_EQ(parse_zoom_step("In"), std::nullopt);
  EXPECT_EQ(parse_zoom_step(""), std::nullopt);
}

}  // namespace
}  // namespace talvenor
