// libFuzzer target for the decoder of stored points (profiles are outside input): any text must
// give points or an error, never a crash, a hang or memory out of proportion to the text; and
// points it gives keep the model's invariants and encode back to the same points.
//
// The fuzzer's bytes are taken both as the text itself (the base64 layer) and as the decoded
// bytes, base64-encoded here first (the layer of counts and columns); the seeds are of the second
// kind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "point_codec.h"

namespace {

using namespace talvenor::engine;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto at = [&](std::size_t k) {
      return k < bytes.size() ? static_cast<std::uint8_t>(bytes[k]) : 0u;
    };
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Equal values, NaN matching NaN (and -0 matching 0, which the encoding does not tell apart).
template <typename T>
bool same_values(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) ? !std::isnan(b[i]) : a[i] != b[i]) return false;
  }
  return true;
}

void check_decoded(std::string_view text) {
  const auto decoded = decode_points(text);
  if (!decoded.ok()) {
    check(!decoded.error().empty());
    return;
  }
  const TrackPoints& points = decoded.value();
  check(points.view().well_formed() && points.segment_count() > 0);
  // A point takes at least two bytes, four base64 characters hold three.
  check(points.size() <= text.size() * 3 / 8);
  for (std::size_t i = 0; i < points.size(); ++i)
    check(std::fabs(points.lat[i]) <= 90 && std::fabs(points.lon[i]) <= 180);
  const auto again = decode_points(encode_points(points.view()));
  check(again.ok());
  const TrackPoints& back = again.value();
  check(back.segment_starts == points.segment_starts);
  check(same_values(back.lat, points.lat) && same_values(back.lon, points.lon) &&
        same_values(back.ele, points.ele) && same_values(back.time, points.time));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_decoded(bytes);
  check_decoded(base64(bytes));
  return 0;
}
