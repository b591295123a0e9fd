#include "decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace talvenor::engine {
namespace {

struct DecimalCase {
  const char* text;
  std::optional<double> value;  // nothing: rejected
};

TEST(Decimal, ReadsNumbersAsExportersWriteThem) {
  const DecimalCase cases[] = {
      // coordinates and elevations as exporters write them
      {.text = "50.0755381", .value = 50.0755381},
      {.text = "-33.92", .value = -33.92},
      {.text = "14.43780050000000", .value = 14.4378005},
      {.text = "235.40000000000001", .value = 235.40000000000001},
      {.text = "0", .value = 0.0},
      {.text = "5.", .value = 5.0},
      {.text = ".5", .value = 0.5},
      {.text = "+1.5", .value = 1.5},
      // white space around the number is allowed in XML text
      {.text = "  14.5\n", .value = 14.5},
      {.text = "\t-0.25\r\n", .value = -0.25},
      // exponents (xsd:double)
      {.text = "1e3", .value = 1000.0},
      {.text = "2.5E-3", .value = 0.0025},
      {.text = "1e+2", .value = 100.0},
      // more digits than fit 64 bits, and the edges of double
      {.text = "123456789012345678901234567890", .value = 1.2345678901234568e29},
      {.text = "9007199254740993", .value = 9007199254740992.0},  // halfway: rounds to even
      {.text = "1.7976931348623157e308", .value = 1.7976931348623157e308},
      {.text = "2.2250738585072014e-308", .value = 2.2250738585072014e-308},
      {.text = "1e-400", .value = 0.0},
      // long fractions: an exact binary value, and halfway between 45 and the next double
      {.text = "49.195081181824207305908203125", .value = 49.195081181824207305908203125},
      {.text = "45.000000000000003552713678800500929355621337890625", .value = 45.0},  // tie: to even
      {.text = "45.0000000000000035527136788005009293556213378906251", .value = 0x1.6800000000001p+5},
      {.text = "45.000000000000003552713678800500929355621337890624", .value = 45.0},
      {.text = "0.000000000000000000000000000001", .value = 1e-30},
  };
  for (const DecimalCase& c : cases) {
    const std::optional<double> got = parse_decimal(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*c.value))
        << c.text << " gave " << *got;
  }
  EXPECT_TRUE(std::signbit(*parse_decimal("-0"))) << "the sign of zero is kept";
}

TEST(Decimal, RejectsWhatIsNotADecimalNumber) {
  const char* const cases[] = {
      "",    " ",   "-",         ".",    "-.",  "e5",  "1e",  "1e+",   "1.2.3", "50,5",  "NaN",
      "nan", "inf", "-Infinity", "0x10", "1 2", "--1", "+-1", "12abc", "1e5x",  "1e999", "-1e400000",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_decimal(text).has_value()) << '"' << text << '"';
}

// The hand-written fast path must round exactly as the C library does, for every form a number
// printer produces.
TEST(Decimal, AgreesWithStrtodOnPrintedDoubles) {
  std::mt19937_64 random(20240501);
  std::uniform_real_distribution<double> coordinate(-180, 180);
  std::uniform_int_distribution<int> exponent(-30, 30);
  char text[128];
  for (int i = 0; i < 300000; ++i) {
    const double value =
        i % 2 == 0 ? coordinate(random) : coordinate(random) * std::pow(10.0, exponent(random));
    // Up to 40 digits: besides the usual 5 to 17, exact expansions of binary values as some
    // devices write them (50.07553810626268386840820312).
    const int precision = 1 + i % 40;
    const char* format = i % 3 == 0 ? "%.*f" : (i % 3 == 1 ? "%.*g" : "%.*e");
    std::snprintf(text, sizeof text, format, precision,
                  i % 5 == 0 ? static_cast<double>(static_cast<float>(value)) : value);
    const double expected = std::strtod(text, nullptr);
    const std::optional<double> got = parse_decimal(text);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

}  // namespace
}  // namespace talvenor::engine
