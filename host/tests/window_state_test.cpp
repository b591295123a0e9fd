// The kept window state: what is written reads back, and what a window cannot take is refused
// or raised to the minimum, so that a damaged file never keeps the window from opening.
#include "window_state.h"

#include <gtest/gtest.h>

namespace talvenor {
namespace {

TEST(WindowState, WrittenStateReadsBack) {
  WindowState state{1234, 777, 40, -20, true, 1.25};
  auto back = parse_window_state(format_window_state(state), 900, 600);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 1234);
  EXPECT_EQ(back->height, 777);
  EXPECT_EQ(back->x, 40);
  EXPECT_EQ(back->y, -20);
  EXPECT_TRUE(back->maximized);
  EXPECT_DOUBLE_EQ(back->zoom, 1.25);

  WindowState unplaced{1000, 700, std::nullopt, std::nullopt, false, 1.0};
  back = parse_window_state(format_window_state(unplaced), 900, 600);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->x);
  EXPECT_FALSE(back->maximized);
}

TEST(WindowState, RefusesWhatAWindowCannotTake) {
  struct Case {
    const char* text;
    bool usable;
    int width, height;
    double zoom;
  };
  const Case cases[] = {
      {"[Window]\nwidth=1000\nheight=700\nzoom=9\n", true, 1000, 700, 1.0},       // zoom out of range
      {"[Window]\nwidth=100\nheight=50\n", true, 900, 600, 1.0},                 // raised to the minimum
      {"[Window]\r\nwidth = 1000\r\nheight = 700\r\nzoom=0.5\r\n", true, 1000, 700, 0.5},
      {"[Window]\nwidth=1000\n", false, 0, 0, 0},                                  // no height
      {"[Window]\nwidth=-5\nheight=700\n", false, 0, 0, 0},
      {"[Window]\nwidth=99999999999\nheight=700\n", false, 0, 0, 0},
      {"[Other]\nwidth=1000\nheight=700\n", false, 0, 0, 0},                       // another group
      {"[Window]\nwidth=1000px\nheight=700\n", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"\xff\xfe garbage", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto state = parse_window_state(c.text, 900, 600);
    ASSERT_EQ(state.has_value(), c.usable) << c.text;
    if (!state) continue;
    EXPECT_EQ(state->width, c.width) << c.text;
    EXPECT_EQ(state->height, c.height) << c.text;
    EXPECT_DOUBLE_EQ(state->zoom, c.zoom) << c.text;
  }
  // A position needs both coordinates.
  auto half = parse_window_state("[Window]\nwidth=1000\nheight=700\nx=5\n", 900, 600);
  ASSERT_TRUE(half);
  EXPECT_FALSE(half->x);
}

}  // namespace
}  // namespace talvenor
