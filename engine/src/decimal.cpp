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

bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// Eight ASCII digits in a little-endian word (x86 and WebAssembly are little-endian).
bool is_eight_digits(std::uint64_t chunk) {
  return (((chunk + 0x4646464646464646ULL) | (chunk - 0x3030303030303030ULL)) & 0x8080808080808080ULL) == 0;
}

std::uint64_t eight_digits_value(std::uint64_t chunk) {
  constexpr std::uint64_t kMask = 0x000000FF000000FFULL;
  constexpr std::uint64_t kMul1 = 0x000F424000000064ULL;  // 100 + (1000000 << 32)
  constexpr std::uint64_t kMul2 = 0x0000271000000001ULL;  // 1 + (10000 << 32)
  chunk -= 0x3030303030303030ULL;
  chunk = chunk * 10 + (chunk >> 8);
  return (((chunk & kMask) * kMul1) + (((chunk >> 16) & kMask) * kMul2)) >> 32;
}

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
//
// With `more_digits`, the number is m followed by further digits, not all zero: its value lies
// strictly between m and m + 1 (times 10^-k). For m of 19 digits that moves the quotient up by at
// most 33 units, so unless the dropped quotient bits lie just below the halfway point, the number
// rounds as the quotient says. Otherwise the answer is nothing (undecided).
std::optional<double> divide_by_power_of_ten(std::uint64_t m, int k, bool more_digits) {
  const std::uint64_t divisor = kPowersOfFive[k];
  const int shift = 64 + (64 - std::countl_zero(divisor)) - (64 - std::countl_zero(m));
  const Uint128 numerator = static_cast<Uint128>(m) << shift;  // below 2^127
  const Uint128 quotient = numerator / divisor;
  const bool sticky = numerator % divisor != 0;
  const int drop = bit_length(quotient) - 53;  // at least 10
  auto kept = static_cast<std::uint64_t>(quotient >> drop);
  const Uint128 rest = quotient & ((Uint128{1} << drop) - 1);
  const Uint128 half = Uint128{1} << (drop - 1);
  if (more_digits) {
    // The further digits move the quotient up by less than kReach, which is far less than half a
    // unit of the result: past half it rounds up (a carry into the next unit rounds there too).
    constexpr Uint128 kReach = 40;  // above the largest move of the quotient (32)
    if (rest > half) {
      ++kept;
    } else if (rest + kReach >= half) {
      return std::nullopt;
    }
  } else if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) {
    ++kept;  // ties to even
  }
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
  int significant = 0;   // digits in mantissa, from the first non-zero one
  bool dropped = false;  // a non-zero digit beyond the 19th was left out
  int exponent = 0;      // decimal exponent applied to mantissa
  const char* digits_start = p;

  while (p != end && *p == '0') ++p;  // leading zeros
  for (; p != end && is_digit(*p); ++p) {
    if (significant < 19) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
      ++significant;
    } else {
      ++exponent;
      dropped |= *p != '0';
    }
  }
  bool any_digit = p != digits_start;
  if (p != end && *p == '.') {
    const char* fraction_start = ++p;
    if (significant == 0) {
      for (; p != end && *p == '0'; ++p) --exponent;  // zeros before the first significant digit
    }
    // Eight digits at a time while they fit the mantissa (SWAR, as in simdjson and fast_float).
    while (significant <= 11 && end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if (!is_eight_digits(chunk)) break;
      mantissa = mantissa * 100000000 + eight_digits_value(chunk);
      significant += mantissa != 0 ? 8 : 0;
      exponent -= 8;
      p += 8;
    }
    for (; p != end && is_digit(*p); ++p) {
      if (significant < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        significant += mantissa != 0 ? 1 : 0;
        --exponent;
      } else {
        dropped |= *p != '0';
      }
    }
    any_digit |= p != fraction_start;
  }
  if (!any_digit) return std::nullopt;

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
  // ("45.43521383963525295257568359375"): the first 19 digits decide the double unless the value
  // lies too close to halfway between two doubles (see divide_by_power_of_ten).
  if (exponent < 0 && exponent >= -27 && (!dropped || significant == 19)) {
    if (const std::optional<double> value = divide_by_power_of_ten(mantissa, -exponent, dropped)) {
      return negative ? -*value : *value;
    }
  }
  // A huge or tiny exponent is decided without the library: the result would be infinite or zero.
  if (exponent + significant > 330) return std::nullopt;
  if (exponent + significant < -330) return negative ? -0.0 : 0.0;
  return convert_slowly(std::string_view(start, static_cast<std::size_t>(end - start)));
}

}  // namespace talvenor::engine
