// Read speed of the engine's FIT and TCX readers against its GPX reader on the same rides: the
// corpus written three times by bench/generate-corpus.mjs (--format gpx, fit, tcx). Each file is
// read and measured as intake does. Figures are printed, never checked.
//
//   bench_track_readers <gpx-folder> <fit-folder> <tcx-folder> [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fit_reader.h"
#include "gpx_reader.h"
#include "measures.h"
#include "tcx_reader.h"

namespace {

using namespace talvenor::engine;

// One format's files as load leaves them: names[i] goes with files[i], bytes is their total size
// and points the number of points all of them read to.
struct Corpus {
  std::vector<std::string> names;
  std::vector<std::string> files;
  std::size_t bytes = 0;
  std::size_t points = 0;
};

// The enumerator values index both kExtensions and corpora, so the three must stay in the same
// order.
enum Format { kGpx, kFit, kTcx };
constexpr const char* kExtensions[] = {".gpx", ".fit", ".tcx"};

Corpus corpora[3];

// Dispatches to the format's reader; kGpx leaves the switch so that every path ends in a return.
Result<TrackDocument, ReadError> read(Format format, const std::string& bytes, const std::string& name) {
  switch (format) {
    case kFit:
      return read_fit(bytes, name);
    case kTcx:
      return read_tcx(bytes, name);
    case kGpx:
      break;
  }
  return read_gpx(bytes, name);
}

bool load(Format format, const std::filesystem::path& folder) {
  Corpus& c = corpora[format];
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == kExtensions[format]) paths.push_back(entry.path());
  }
  // Sorting gives a fixed reading order whatever order the directory lists its entries in.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    c.names.push_back(p.filename().string());
    c.files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    c.bytes += c.files.back().size();
    // Each file is read once here, outside any timing: a refusal stops loading with the file's
    // path and message, and the points are counted for the rate counters.
    const auto result = read(format, c.files.back(), c.names.back());
    if (!result.ok()) {
      std::fprintf(stderr, "%s: %s\n", p.c_str(), result.error().message.c_str());
      return false;
    }
    c.points += result.value().track.points.size();
  }
  // False for a folder with no files of this format.
  return !paths.empty();
}

void BM_ReadAndMeasure(benchmark::State& state, Format format) {
  const Corpus& c = corpora[format];
  for (auto _ : state) {
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      auto result = read(format, c.files[i], c.names[i]);
      // load has already read every file successfully with the same reader, so value() is present
      // here.
      benchmark::DoNotOptimize(measure_track(result.value().track.points.view()));
    }
  }
  // Both rates count the whole corpus per iteration; kIsRate divides by elapsed time, so 20
  // iterations over 30 MB in 2 s give 300 MB/s.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * c.bytes) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["Mpoints/s"] = benchmark::Counter(static_cast<double>(state.iterations() * c.points) / 1e6,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ReadAndMeasure, gpx, kGpx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadAndMeasure, fit, kFit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadAndMeasure, tcx, kTcx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The loads run in order and stop at the first failure, after Initialize has taken the benchmark
  // options out of argv.
  if (argc != 4 || !load(kGpx, argv[1]) || !load(kFit, argv[2]) || !load(kTcx, argv[3])) {
    std::fprintf(stderr,
                 "usage: %s <gpx-folder> <fit-folder> <tcx-folder> [benchmark options]\n"
                 "  write them with: node bench/generate-corpus.mjs <folder> --format gpx|fit|tcx\n",
                 argv[0]);
    return 2;
  }
  for (Format f : {kGpx, kFit, kTcx}) {
    // kExtensions[f] + 1 skips the dot, so the lines begin with gpx, fit and tcx.
    std::printf("%s: %zu files, %.1f MB, %zu points\n", kExtensions[f] + 1, corpora[f].files.size(),
                static_cast<double>(corpora[f].bytes) / 1e6, corpora[f].points);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
