/*
 * Hashes a track's positions into 64 bits by folding each latitude and longitude, in point order,
 * into a running state with mix, then scrambling it with finalise. recording_fingerprint prefers a
 * readable text of the first and last time and five sampled positions. It falls back to that hash,
 * as hex, when the times cannot serve.
 */
#include "fingerprint.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace talvenor::engine {
namespace {

// Multipliers and finaliser of MurmurHash3 / xxHash64, whose avalanche properties are known.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;

std::uint64_t mix(std::uint64_t h, double value) {
  value += 0.0;  // -0 hashes as 0
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);  // WebAssembly's libc++ has no std::bit_cast
  // The raw bits are multiplied before the xor, and the state is rotated and multiplied after it,
  // so the result depends on each value and on the order of the values.
  h ^= bits * kPrime2;
  return std::rotl(h, 31) * kPrime1;
}

std::uint64_t finalise(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::uint64_t points_fingerprint(const PointsView& points) {
  std::uint64_t h = 0x27D4EB2F165667C5ULL;
  for (std::size_t i = 0; i < points.size(); ++i) {
    h = mix(h, points.lat[i]);
    h = mix(h, points.lon[i]);
  }
  // The point count is mixed in before finalising, so an empty track gives finalise of the seed
  // alone.
  return finalise(h ^ static_cast<std::uint64_t>(points.size()));
}

std::string fingerprint_hex(std::uint64_t fingerprint) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Digits are filled from the right, four bits at a time, over a string already all '0'. For
  // example, 0x1F gives fourteen zeros, then "1f".
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, fingerprint >>= 4)
    out[static_cast<std::size_t>(i)] = kDigits[fingerprint & 0xF];
  return out;
}

std::string recording_fingerprint(const PointsView& points, TimeFault time_fault) {
  double first = NAN, last = NAN;
  // first and last are the first and last non-NaN times in point order, not the minimum and
  // maximum. The check below, !(last > first), sends a single timed point, equal times or times
  // running backwards to the hash.
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (std::isnan(points.time[i])) continue;
    if (std::isnan(first)) first = points.time[i];
    last = points.time[i];
  }
  if (time_fault != TimeFault::kNone || std::isnan(first) || !(last > first))
    return fingerprint_hex(points_fingerprint(points));

  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "r:%.0f:%.0f", std::round(first), std::round(last));
  std::string out = buffer;
  constexpr int kQuarters = 4;
  std::size_t i = 0;
  // Five targets: first, first plus one, two and three quarters of the span, and last itself, so
  // the final target is exact. For first 1000 and last 1400 they are 1000, 1100, 1200, 1300 and
  // 1400. i only moves forward and stops at the last point when no time reaches the target. A NaN
  // time never passes the >= test, so it is skipped.
  for (int k = 0; k <= kQuarters; ++k) {
    const double at = k == kQuarters ? last : first + (last - first) * k / kQuarters;
    while (i + 1 < points.size() && !(points.time[i] >= at)) ++i;
    std::snprintf(buffer, sizeof buffer, ":%.5f,%.5f", points.lat[i], points.lon[i]);
    out += buffer;
  }
  return out;
}

}  // namespace talvenor::engine
