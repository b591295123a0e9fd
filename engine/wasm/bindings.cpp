// The engine's WebAssembly surface: plain C functions over numbers and linear-memory arrays.
// The page's engine module wraps these; nothing here is called by name from anywhere else.
#include <emscripten/emscripten.h>

#include <cstddef>

#include "geo.h"

extern "C" {

// Length in metres of the polyline given as `count` latitude/longitude pairs.
EMSCRIPTEN_KEEPALIVE double tv_polyline_length(const double* lat, const double* lon, std::size_t count) {
  double total = 0;
  for (std::size_t i = 1; i < count; ++i) {
    total += talvenor::engine::haversine_metres(lat[i - 1], lon[i - 1], lat[i], lon[i]);
  }
  return total;
}

}
