// Benchmarks of the engine's GPX intake over the corpus written by bench/generate-corpus.mjs:
// reading + measuring (what the page does per file), and each part alone. Figures are printed,
// never checked.
//
//   bench_gpx_reader <corpus-folder> [--benchmark_filter=...] [--benchmark_repetitions=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decimal.h"
#include "fingerprint.h"
#include "gpx_reader.h"
#include "iso_time.h"
#include "measures.h"

namespace {

using namespace talvenor::engine;

// The corpus held in memory: names[i] is the file name of files[i], files[i] is that file's whole
// text, and bytes is the sum of their sizes.
struct Corpus {
  std::vector<std::string> names;
  std::vector<std::string> files;
  std::size_t bytes = 0;
};

// A function-local static, so main and every benchmark share one corpus, which load_corpus fills
// once before any benchmark runs.
Corpus& corpus() {
  static Corpus c;
  return c;
}

bool load_corpus(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  // With the error_code overload, a folder that cannot be opened yields no entries instead of
  // throwing, and load_corpus then returns false.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".gpx") paths.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting gives the same reading order on every run and
  // platform.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    corpus().names.push_back(p.filename().string());
    corpus().files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    corpus().bytes += corpus().files.back().size();
  }
  // False for a folder holding no .gpx files, which main reports as a usage error.
  return !paths.empty();
}

void set_throughput(benchmark::State& state, std::size_t bytes, std::size_t points) {
  // Counts are per iteration times iterations: 10 iterations over a 50 MB corpus give 500 MB, and
  // kIsRate divides the counter by the elapsed time to give MB/s and points/s.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * points), benchmark::Counter::kIsRate);
}

std::size_t corpus_points() {
  // Computed once, on the first call, which main makes before the benchmarks run, so this extra
  // read of the whole corpus is never timed; files that fail to read add no points.
  static const std::size_t points = [] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < corpus().files.size(); ++i) {
      auto result = read_gpx(corpus().files[i], corpus().names[i]);
      if (result.ok()) n += result.value().track.points.size();
    }
    return n;
  }();
  return points;
}

// What intake does for each file: read, measure, fingerprint.
void BM_ReadAndMeasure(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < corpus().files.size(); ++i) {
      auto result = read_gpx(corpus().files[i], corpus().names[i]);
      if (!result.ok()) {
        // The first file the reader refuses ends this benchmark with its message, and throughput
        // is then not set.
        state.SkipWithError(result.error().message.c_str());
        return;
      }
      const PointsView points = result.value().track.points.view();
      TrackMeasures m = measure_track(points);
      benchmark::DoNotOptimize(m);
      benchmark::DoNotOptimize(points_fingerprint(points));
    }
  }
  // Every benchmark here reports the whole corpus per iteration, so their MB/s and points/s
  // figures compare directly.
  set_throughput(state, corpus().bytes, corpus_points());
}
BENCHMARK(BM_ReadAndMeasure)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Read(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < corpus().files.size(); ++i) {
      auto result = read_gpx(corpus().files[i], corpus().names[i]);
      benchmark::DoNotOptimize(result);
    }
  }
  set_throughput(state, corpus().bytes, corpus_points());
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Measure(benchmark::State& state) {
  // The files are read before the timed loop, so only measuring is timed.
  std::vector<Track> tracks;
  for (std::size_t i = 0; i < corpus().files.size(); ++i)
    tracks.push_back(read_gpx(corpus().files[i], corpus().names[i]).value().track);
  for (auto _ : state) {
    for (const Track& t : tracks) {
      TrackMeasures m = measure_track(t.points.view());
      benchmark::DoNotOptimize(m);
    }
  }
  set_throughput(state, corpus().bytes, corpus_points());
}
BENCHMARK(BM_Measure)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fingerprint(benchmark::State& state) {
  // As in BM_Measure, reading stays outside the timed loop, so only fingerprinting is timed.
  std::vector<Track> tracks;
  for (std::size_t i = 0; i < corpus().files.size(); ++i)
    tracks.push_back(read_gpx(corpus().files[i], corpus().names[i]).value().track);
  for (auto _ : state) {
    for (const Track& t : tracks) benchmark::DoNotOptimize(points_fingerprint(t.points.view()));
  }
  set_throughput(state, corpus().bytes, corpus_points());
}
BENCHMARK(BM_Fingerprint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The leaf parsers, on the forms the corpus holds.
void BM_ParseDecimal(benchmark::State& state, const char* text) {
  // Each iteration is one parse, and DoNotOptimize keeps the result from being discarded.
  for (auto _ : state) benchmark::DoNotOptimize(parse_decimal(text));
}
// Ten significant digits and a decimal exponent of -7 fit the exact-power fast path of
// parse_decimal.
BENCHMARK_CAPTURE(BM_ParseDecimal, seven_decimals, "47.2692185");
// Thirty significant digits, more than the 19 the mantissa keeps, so parse_decimal drops the rest
// and tries its long-fraction division first.
BENCHMARK_CAPTURE(BM_ParseDecimal, binary_expansion, "49.195081181824207305908203125");
BENCHMARK_CAPTURE(BM_ParseDecimal, elevation, "640.6");

void BM_ParseIsoTime(benchmark::State& state, const char* text) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_iso_time(text));
}
BENCHMARK_CAPTURE(BM_ParseIsoTime, utc, "2023-03-01T07:53:38Z");
BENCHMARK_CAPTURE(BM_ParseIsoTime, milliseconds, "2023-03-07T02:13:02.000Z");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // benchmark::Initialize takes the options it knows out of argv, so only the program name and the
  // corpus folder may remain.
  if (argc != 2 || !load_corpus(argv[1])) {
    std::fprintf(
        stderr,
        "usage: %s <corpus-folder> [benchmark options]\n"
        "  the folder holds .gpx files; write them with: node bench/generate-corpus.mjs <corpus-folder>\n",
        argv[0]);
    return 2;
  }
  // This first call to corpus_points does its counting read here, before any benchmark starts.
  std::printf("corpus: %zu files, %.1f MB, %zu points\n", corpus().files.size(),
              static_cast<double>(corpus().bytes) / 1e6, corpus_points());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
