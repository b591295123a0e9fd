// libFuzzer target for the GPX reader: any bytes must give a Track or an error, never a crash, a
// hang or unbounded memory; and what is given must keep the model's invariants.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal.h"
#include "gpx_reader.h"
#include "read_checks.h"

namespace {

using namespace talvenor::engine;

// The number reader against the C library: whatever it accepts, strtod reads to the same double.
void check_decimal(std::string_view text) {
  const std::optional<double> value = parse_decimal(text);
  if (!value) return;
  std::string copy(text);
  const double expected = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(expected) || (expected != 0 && std::fabs(expected) < 2.2250738585072014e-308)) return;
  check(std::memcmp(&*value, &expected, sizeof expected) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_decimal(bytes.substr(0, 80));
  const auto lenient = read_gpx(bytes, "fuzz.gpx", {.keep_partial = true});
  const auto strict = read_gpx(bytes, "fuzz.gpx", {.keep_partial = false});
  if (lenient.ok())
    check_document(lenient.value());
  else
    check(!lenient.error().message.empty() && valid_utf8(lenient.error().message));
  if (strict.ok()) {
    // A document read in full reads the same either way.
    check(lenient.ok() && lenient.value().track.points.size() == strict.value().track.points.size());
    check_document(strict.value());
  }
  return 0;
}
