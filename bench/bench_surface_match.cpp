// Benchmark of the engine's surface matching: 10,000 track samples matched against 5,000
// OpenStreetMap ways (8 vertices each) in a 6 km square, the scene that bench-surface.ts builds
// the same way for the WebAssembly figures. Figures are printed, never checked.
//
//   bench_surface_match [--benchmark_repetitions=...]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "surface_match.h"

namespace {

using namespace talvenor::engine;

// The scene: ways as random walks of 60 m steps, samples on a random walk of 20 m steps kept in
// the square; positions in degrees around (48° N, 11° E). A 32-bit LCG keeps it identical to the
// WebAssembly benchmark's.
struct Scene {
  std::vector<double> lat, lon, heading;
  std::vector<double> way_lat, way_lon;
  std::vector<std::uint32_t> starts{0};
};

Scene make_scene() {
  std::uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed) / 4294967296.0;
  };
  constexpr double kSide = 6000, kM = 6371008.8 * std::numbers::pi / 180;
  const double cos_lat = std::cos(48 * std::numbers::pi / 180);
  auto to_lat = [&](double y) { return 48 + y / kM; };
  auto to_lon = [&](double x) { return 11 + x / (kM * cos_lat); };
  Scene s;
  for (int w = 0; w < 5000; ++w) {
    double x = random() * kSide, y = random() * kSide, a = random() * 2 * std::numbers::pi;
    for (int v = 0; v < 8; ++v) {
      s.way_lat.push_back(to_lat(y));
      s.way_lon.push_back(to_lon(x));
      a += (random() - 0.5) * 0.6;
      x += 60 * std::sin(a);
      y += 60 * std::cos(a);
    }
    s.starts.push_back(static_cast<std::uint32_t>(s.way_lat.size()));
  }
  double x = kSide / 2, y = kSide / 2, a = 0;
  for (int i = 0; i < 10000; ++i) {
    a += (random() - 0.5) * 0.4;
    if (x < 0 || x > kSide || y < 0 || y > kSide) a += std::numbers::pi;  // turn back into the square
    x += 20 * std::sin(a);
    y += 20 * std::cos(a);
    s.lat.push_back(to_lat(y));
    s.lon.push_back(to_lon(x));
    s.heading.push_back(std::fmod(a * 180 / std::numbers::pi + 720, 360));
  }
  return s;
}

void BM_MatchLines(benchmark::State& state) {
  const Scene s = make_scene();
  const WayLines ways{s.way_lat, s.way_lon, s.starts};
  std::size_t matched = 0;
  for (auto _ : state) {
    const auto lines = match_lines(s.lat, s.lon, s.heading, ways, MatchOptions{});
    matched = 0;
    for (std::int32_t l : lines) matched += l >= 0;
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["samples"] = static_cast<double>(s.lat.size());
  state.counters["ways"] = static_cast<double>(s.starts.size() - 1);
  state.counters["matched"] = static_cast<double>(matched);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.lat.size()));
}
BENCHMARK(BM_MatchLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
