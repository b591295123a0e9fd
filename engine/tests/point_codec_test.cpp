// The decoder of stored points against text made to hurt: counts that claim more than the text
// holds are refused with a message before anything is sized by them.
#include "point_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "iso_time.h"

namespace {

// Bytes requested from operator new while `counting` is set (this test binary's allocations all
// pass through here).
bool counting = false;
std::size_t requested = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (counting) requested += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace talvenor::engine {
namespace {

TEST(PointCodec, RefusesCraftedCountsBeforeSizingAnything) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"2^40 segments in 10 bytes", "AYCAgICAIAEBAAA="},
      {"1000 segments in 1005 bytes", "AegH" + std::string(1336, 'A')},
      {"a billion points in 24 bytes", "AQGAlOvcAwEAAAAAAAAAAAAAAAAAAAAA"},
      {"nine points in 20 bytes", "AQEJAQAAAAAAAAAAAAAAAAAAAAA="},
      {"three segments, one stored", "AQMBAQAAAAAAAAAAAAA="},
      {"elevations announced, not stored", "AQECBQAAAAA="},
  };
  for (const auto& c : cases) {
    requested = 0;
    counting = true;
    const auto decoded = decode_points(c.text);
    counting = false;
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_FALSE(decoded.error().empty()) << c.what;
    EXPECT_LT(requested, 16 * c.text.size()) << c.what << ": memory sized by a count the text does not hold";
  }
}

// Stored times are read as the readers read them: years 1 to 9999 or none; a time a date cannot
// hold refuses the points with a message.
TEST(PointCodec, RefusesTimesOutsideTheYearsTheReadersRead) {
  const double first = static_cast<double>(days_from_civil(1, 1, 1)) * 86400;
  const double end = static_cast<double>(days_from_civil(10000, 1, 1)) * 86400;
  const struct {
    double time;
    bool accepted;
  } cases[] = {
      {std::nan(""), true}, {0, true},           {first, true},   {first - 1, false},
      {end - 1, true},      {end, false},        {1e15, false},   {-1e15, false},
      {8.64e12 + 1, false}, {HUGE_VAL, false},   {-HUGE_VAL, false},
  };
  for (const auto& c : cases) {
    TrackPoints points;
    points.push_back(50, 14, 300, 1.7e9);
    points.push_back(50.001, 14, 300, c.time);
    points.end_segment();
    const auto decoded = decode_points(encode_points(points.view()));
    EXPECT_EQ(decoded.ok(), c.accepted) << c.time;
    if (!decoded.ok()) EXPECT_NE(decoded.error().find("years 1 to 9999"), std::string::npos) << decoded.error();
  }
}

}  // namespace
}  // namespace talvenor::engine
