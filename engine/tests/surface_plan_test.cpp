/*
 * Checks plan_surface, which cuts each segment's length into stretches of step metres and places
 * one sample at the middle of each, with its length and heading. It also groups simplified copies
 * of the track into batches bounded by vertex count and length. The plan holds its sample and path
 * data as offset arrays: batch_samples and batch_paths have one more entry than there are batches,
 * and path_starts ends at the vertex count. The helpers build straight or zigzag segments, append
 * them to a track and measure the track within its segments.
 */
#include "surface_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kMetresPerDegree = kEarthRadiusMetres * std::numbers::pi / 180;

// A segment due north from (45° N, 10° E) through the given distances in metres.
TrackPoints north(const std::vector<double>& metres, double east = 0) {
  TrackPoints s;
  for (double m : metres)
    s.push_back(45 + m / kMetresPerDegree,
                10 + east / (kMetresPerDegree * std::cos(45 * std::numbers::pi / 180)), NAN, NAN);
  return s;
}

// A zigzag northwards: every vertex 40 m off the line, so simplification keeps them all.
TrackPoints zigzag(std::size_t vertices) {
  TrackPoints s;
  for (std::size_t i = 0; i < vertices; ++i) {
    const double east = i % 2 ? 40 : 0;
    s.push_back(45 + 100.0 * static_cast<double>(i) / kMetresPerDegree,
                10 + east / (kMetresPerDegree * 0.7071), NAN, NAN);
  }
  return s;
}

// Appends the points as a segment of their own.
void append(Track& t, const TrackPoints& s) {
  for (std::size_t i = 0; i < s.size(); ++i) t.points.push_back(s.lat[i], s.lon[i], s.ele[i], s.time[i]);
  t.points.end_segment();
}

double track_length(const Track& t) {
  const PointsView p = t.points.view();
  double total = 0;
  // Only steps inside a segment are summed, so moving from one segment to the next adds no length.
  for (std::size_t seg = 0; seg < p.segment_count(); ++seg) {
    for (std::size_t i = p.segment_begin(seg) + 1; i < p.segment_end(seg); ++i) {
      total += haversine_metres(p.lat[i - 1], p.lon[i - 1], p.lat[i], p.lon[i]);
    }
  }
  return total;
}

struct StretchCase {
  const char* what;
  std::vector<double> points;  // metres north
  double step;
  std::vector<double> lengths;
};

TEST(PlanSurface, OneSamplePerStretchAtItsMiddle) {
  const StretchCase cases[] = {
      {"exact stretches", {0, 1000}, 200, {200, 200, 200, 200, 200}},
      {"a shorter last stretch", {0, 400, 1050}, 500, {500, 500, 50}},
      {"a track shorter than the step", {0, 120}, 500, {120}},
      {"a point that does not move", {0, 0}, 200, {}},
  };
  for (const StretchCase& c : cases) {
    Track t;
    append(t, north(c.points));
    const auto plan = plan_surface(t.points.view(), {.step = c.step});
    ASSERT_TRUE(plan.ok()) << c.what;
    const SurfaceSamples& s = plan.value().samples;
    ASSERT_EQ(s.length.size(), c.lengths.size()) << c.what;
    double from = 0;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_NEAR(s.length[i], c.lengths[i], 0.01) << c.what << " sample " << i;
      // Sample i sits at the middle of its stretch, from + length/2 metres north. Heading 0 is
      // north.
      EXPECT_NEAR((s.lat[i] - 45) * kMetresPerDegree, from + c.lengths[i] / 2, 0.01)
          << c.what << " sample " << i;
      EXPECT_NEAR(s.heading[i], 0, 0.01) << c.what << " rides north";
      from += c.lengths[i];
    }
  }
}

TEST(PlanSurface, SamplesCoverTheTrackAndBatchesCoverTheSamples) {
  Track t;
  append(t, zigzag(61));                 // 6 km, 61 vertices kept
  append(t, north({0, 0}));              // no length: nothing
  append(t, north({0, 100, 200}, 500));  // 200 m, straight: 2 vertices kept
  const auto result =
      plan_surface(t.points.view(), {.step = 250, .max_batch_vertices = 25, .max_batch_length = 40000});
  ASSERT_TRUE(result.ok());
  const SurfacePlan& p = result.value();

  // The zero-length segment adds nothing on either side of the comparison.
  const double sampled = std::accumulate(p.samples.length.begin(), p.samples.length.end(), 0.0);
  EXPECT_NEAR(sampled, track_length(t), 1e-6) << "the samples stand for the whole track";

  const std::size_t batches = p.batch_paths.size() - 1;
  ASSERT_EQ(p.batch_samples.size(), batches + 1);
  EXPECT_EQ(p.batch_samples.front(), 0u);
  EXPECT_EQ(p.batch_samples.back(), p.samples.lat.size());
  EXPECT_EQ(p.path_starts.back(), p.path_lat.size());
  std::size_t vertices_total = 0;
  for (std::size_t b = 0; b < batches; ++b) {
    EXPECT_LE(p.batch_samples[b], p.batch_samples[b + 1]);
    std::size_t vertices = 0;
    for (std::uint32_t path = p.batch_paths[b]; path < p.batch_paths[b + 1]; ++path) {
      const std::size_t n = p.path_starts[path + 1] - p.path_starts[path];
      EXPECT_GE(n, 2u) << "every path is a line";
      vertices += n;
    }
    // No batch may hold more than the max_batch_vertices of 25.
    EXPECT_LE(vertices, 25u) << "batch " << b;
    vertices_total += vertices;
    // Every sample of the batch lies on (within the zigzag's reach of) one of its paths.
    for (std::uint32_t i = p.batch_samples[b]; i < p.batch_samples[b + 1]; ++i) {
      double nearest = INFINITY;
      for (std::uint32_t v = p.path_starts[p.batch_paths[b]]; v < p.path_starts[p.batch_paths[b + 1]]; ++v)
        nearest = std::fmin(
            nearest, haversine_metres(p.samples.lat[i], p.samples.lon[i], p.path_lat[v], p.path_lon[v]));
      // 110 m lies just above a zigzag step (about 108 m), so a sample on its batch's path is
      // within that distance of one of the path's vertices.
      EXPECT_LT(nearest, 110) << "sample " << i << " of batch " << b;
    }
  }
  // 61 + 2 vertices, plus one shared at each cut of the zigzag.
  EXPECT_EQ(batches, 3u);
  EXPECT_EQ(vertices_total, 61u + 2u + 2u);
}

TEST(PlanSurface, LongTracksAreCutByLength) {
  Track t;
  TrackPoints s;  // 100 km north, a vertex every 10 km, each 100 m off the line
  // Each piece is sqrt(10000² + 100²) ≈ 10000.5 m, so four pieces (about 40002 m) fit in 40500 and
  // five do not. The ten pieces are therefore split 4 + 4 + 2, with one path in each batch.
  for (int i = 0; i <= 10; ++i)
    s.push_back(45 + i * 10000 / kMetresPerDegree, 10 + (i % 2) * 100 / (kMetresPerDegree * 0.7071), NAN,
                NAN);
  append(t, s);
  // Pieces of a little over 10 km: four fit in 40.5 km.
  const auto result = plan_surface(t.points.view(), {.step = 500, .max_batch_length = 40500});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().batch_paths, (std::vector<std::uint32_t>{0, 1, 2, 3})) << "40 + 40 + 20 km";
}

TEST(PlanSurface, RefusesBadOptions) {
  Track t;
  append(t, north({0, 100}));
  EXPECT_FALSE(plan_surface(t.points.view(), {.step = 0}).ok());
  EXPECT_FALSE(plan_surface(t.points.view(), {.step = NAN}).ok());
  EXPECT_FALSE(plan_surface(t.points.view(), {.step = INFINITY}).ok());
  EXPECT_FALSE(plan_surface(t.points.view(), {.step = 200, .path_tolerance = -1}).ok());
  // A path needs at least two vertices, so a batch limit of one vertex is refused, as are steps
  // that are zero, NaN or infinite and a negative path tolerance.
  EXPECT_FALSE(plan_surface(t.points.view(), {.step = 200, .max_batch_vertices = 1}).ok());
  EXPECT_TRUE(plan_surface(Track{}.points.view(), {.step = 200}).ok()) << "an empty track plans nothing";
}

}  // namespace
}  // namespace talvenor::engine
