#include "decimal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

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
  // A huge or tiny exponent is decided without the library: the result would be infinite or zero.
  if (exponent + significant > 330) return std::nullopt;
  if (exponent + significant < -330) return negative ? -0.0 : 0.0;
  return convert_slowly(std::string_view(start, static_cast<std::size_t>(end - start)));
}

}  // namespace talvenor::engine
