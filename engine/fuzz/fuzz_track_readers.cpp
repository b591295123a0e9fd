// libFuzzer target for the FIT and TCX readers: any bytes must give a Track or an error from
// each, never a crash, a hang or unbounded memory; and what is given must keep the model's
// invariants. The seeds are small FIT files and TCX documents.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fit_reader.h"
#include "read_checks.h"
#include "tcx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenor::engine;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_outcome(read_fit(bytes, "fuzz.fit"));
  const auto lenient = read_tcx(bytes, "fuzz.tcx", {.keep_partial = true});
  const auto strict = read_tcx(bytes, "fuzz.tcx", {.keep_partial = false});
  check_outcome(lenient);
  check_outcome(strict);
  if (strict.ok()) check(lenient.ok() && lenient.value().track.points.size() == strict.value().track.points.size());
  return 0;
}
