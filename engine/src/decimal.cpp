#include "decimal.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <version>

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#include <charconv>
#define TALVENOR_HAVE_FROM_CHARS_DOUBLE 1
#endif

namespace talvenor::engine {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Powers of ten that a double holds exactly: with a mantissa below 2^53 one multiplication or
// division by one of them is correctly rounded (Clinger's fast path).
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;

// 5^k for k <= 27, the largest power of five below 2^64.
constexpr std::uint64_t kPowersOfFive[] = {
    1ULL,
    5ULL,
    25ULL,
    125ULL,
    625ULL,
    3125ULL,
    15625ULL,
    78125ULL,
    390625ULL,
    1953125ULL,
    9765625ULL,
    48828125ULL,
    244140625ULL,
    1220703125ULL,
    6103515625ULL,
    30517578125ULL,
    152587890625ULL,
    762939453125ULL,
    3814697265625ULL,
    19073486328125ULL,
    95367431640625ULL,
    476837158203125ULL,
    2384185791015625ULL,
    11920928955078125ULL,
    59604644775390625ULL,
    298023223876953125ULL,
    1490116119384765625ULL,
    7450580596923828125ULL,
};

__extension__ typedef unsigned __int128 Uint128;  // g++ and clang, also for wasm32

int bit_length(Uint128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// 2^exponent for the exponents of normal doubles.
double power_of_two(int exponent) {
  const std::uint64_t bits = static_cast<std::uint64_t>(exponent + 1023) << 52;
  double out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

// m / 10^k = (m / 5^k) * 2^-k, correctly rounded, for 0 < m < 2^64 and 0 < k <= 27: one 128-bit
// division gives 64 or more quotient bits, rounded to 53 with the remainder as sticky bit.
double divide_by_power_of_ten(std::uint64_t m, int k) {
  const std::uint64_t divisor = kPowersOfFive[k];
  const int shift = 64 + (64 - std::countl_zero(divisor)) - (64 - std::countl_zero(m));
  const Uint128 numerator = static_cast<Uint128>(m) << shift;  // below 2^127
  const Uint128 quotient = numerator / divisor;
  const bool sticky = numerator % divisor != 0;
  const int drop = bit_length(quotient) - 53;  // at least 10
  auto kept = static_cast<std::uint64_t>(quotient >> drop);
  const Uint128 rest = quotient & ((Uint128{1} << drop) - 1);
  const Uint128 half = Uint128{1} << (drop - 1);
  if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;  // ties to even
  return static_cast<double>(kept) * power_of_two(drop - shift - k);
}

// The rare numbers outside the fast path (more than 19 significant digits, large exponents, or
// mantissas above 2^53) go through the C++ library's correctly rounded conversion; WebAssembly's
// libc++ has no floating-point from_chars, so there it is strtod (locale "C" in WebAssembly).
std::optional<double> convert_slowly(std::string_view number) {
  double value = 0;
#ifdef TALVENOR_HAVE_FROM_CHARS_DOUBLE
  const char* first = number.data();
  if (*first == '+') ++first;  // from_chars rejects a plus sign
  const auto [end, ec] = std::from_chars(first, number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
#else
  const std::string copy(number);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
#endif
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && is_xml_space(*p)) ++p;
  while (end != p && is_xml_space(end[-1])) --end;
  const char* const start = p;

  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';

  std::uint64_t mantissa = 0;
  int significant = 0;      // digits accumulated into mantissa (leading zeros excluded)
  bool dropped = false;     // a non-zero digit beyond the 19th was dropped
  int exponent = 0;         // decimal exponent applied to mantissa
  int digits = 0;           // all digits seen, to reject "." and "-"

  for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p, ++digits) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (significant < 19) {
      if (mantissa != 0 || d != 0) ++significant;
      mantissa = mantissa * 10 + d;
    } else {
      ++exponent;
      dropped |= d != 0;
    }
  }
  if (p != end && *p == '.') {
    ++p;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p, ++digits) {
      const unsigned d = static_cast<unsigned>(*p - '0');
      if (significant < 19) {
        if (mantissa != 0 || d != 0) ++significant;
        mantissa = mantissa * 10 + d;
        --exponent;
      } else {
        dropped |= d != 0;
      }
    }
  }
  if (digits == 0) return std::nullopt;

  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '-' || *p == '+')) exponent_negative = *p++ == '-';
    if (p == end || static_cast<unsigned char>(*p - '0') >= 10) return std::nullopt;
    int written = 0;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
      // Saturate: anything beyond a million is out of range either way.
      if (written < 1000000) written = written * 10 + (*p - '0');
    }
    exponent += exponent_negative ? -written : written;
  }
  if (p != end) return std::nullopt;

  if (mantissa == 0) return negative ? -0.0 : 0.0;
  // Trailing zeros of the mantissa ("14.43780050000000") only cost range: fold them into the exponent.
  while (exponent < 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    ++exponent;
  }
  if (!dropped && mantissa <= kMaxExactMantissa && exponent >= -22 && exponent <= 22) {
    double value = static_cast<double>(mantissa);
    value = exponent < 0 ? value / kExactPowers[-exponent] : value * kExactPowers[exponent];
    return negative ? -value : value;
  }
  // Long fractions, as some devices write the exact binary value of a coordinate
  // ("45.43521383963525295257568359375"): the first 19 digits bound the value from below and the
  // same plus one unit from above; when both round to the same double, so does the number.
  if (exponent < 0 && exponent >= -27) {
    const double value = divide_by_power_of_ten(mantissa, -exponent);
    if (!dropped || (mantissa != UINT64_MAX && divide_by_power_of_ten(mantissa + 1, -exponent) == value)) {
      return negative ? -value : value;
    }
  }
  // A huge or tiny exponent is decided without the library: the result would be infinite or zero.
  if (exponent + significant > 330) return std::nullopt;
  if (exponent + significant < -330) return negative ? -0.0 : 0.0;
  return convert_slowly(std::string_view(start, static_cast<std::size_t>(end - start)));
}

}  // namespace talvenor::engine
