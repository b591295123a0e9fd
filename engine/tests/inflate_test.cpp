#include "inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace talvenor::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `data` packed as raw DEFLATE by zlib (the packer of most ZIP and gzip files), in pieces of
// `piece` bytes each ended by a full flush, which puts an empty stored block between them and
// lets later pieces not refer back.
Bytes deflate(const Bytes& data, int level, int strategy, std::size_t piece = 0, const Bytes& dictionary = {}) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  if (!dictionary.empty()) deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  const std::size_t step = piece == 0 ? data.size() : piece;
  // Each flush adds at most a block header and an empty stored block.
  Bytes out(deflateBound(&z, data.size()) + 16 * (data.size() / std::max<std::size_t>(step, 1) + 1));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(step, data.size() - at);
    z.next_in = const_cast<std::uint8_t*>(data.data() + at);
    z.avail_in = static_cast<uInt>(n);
    at += n;
    EXPECT_NE(deflate(&z, at == data.size() ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
  } while (at < data.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text much like a GPX document: long repeats at varying distances, and some variety.
Bytes gpx_like(std::size_t points) {
  std::string text = "<?xml version=\"1.0\"?><gpx><trk><trkseg>\n";
  std::mt19937 random(7);
  for (std::size_t i = 0; i < points; ++i) {
    text += "<trkpt lat=\"47." + std::to_string(100000 + random() % 900000) + "\" lon=\"8." +
            std::to_string(100000 + random() % 900000) + "\"><ele>" + std::to_string(400 + random() % 50) +
            "</ele><time>2024-05-01T10:" + std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50) +
            "Z</time></trkpt>\n";
  }
  return Bytes(text.begin(), text.end());
}

Bytes random_bytes(std::size_t n) {
  std::mt19937 random(11);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

TEST(Inflate, UnpacksWhatZlibPacksInEveryKindOfBlock) {
  struct Case {
    const char* name;
    Bytes data;
    int level;
    int strategy;
    std::size_t piece;
  };
  const Bytes text = gpx_like(3000);
  const Case cases[] = {
      {"dynamic codes", text, 6, Z_DEFAULT_STRATEGY, 0},
      {"dynamic codes, best packing", text, 9, Z_DEFAULT_STRATEGY, 0},
      {"fixed codes", text, 6, Z_FIXED, 0},
      {"stored blocks", text, 0, Z_DEFAULT_STRATEGY, 0},
      {"literals only", text, 6, Z_HUFFMAN_ONLY, 0},
      {"runs of one byte (distance 1)", Bytes(100000, 'a'), 6, Z_RLE, 0},
      {"flushed pieces (empty stored blocks between)", text, 6, Z_DEFAULT_STRATEGY, 777},
      {"incompressible bytes", random_bytes(70000), 6, Z_DEFAULT_STRATEGY, 0},
      {"short repeats (distances 2 to 7)", Bytes{'a', 'b', 'a', 'b', 'c', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'a', 'b', 'c', 'd', 'e', 'f', 'g',
                                                 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'a', 'b'},
       9, Z_DEFAULT_STRATEGY, 0},
      {"nothing", Bytes{}, 6, Z_DEFAULT_STRATEGY, 0},
  };
  for (const auto& c : cases) {
    const Bytes packed = deflate(c.data, c.level, c.strategy, c.piece);
    // With the size declared, with none, and declared wrongly.
    for (std::size_t hint : {c.data.size(), std::size_t{0}, std::size_t{3}}) {
      const auto out = inflate_raw(packed, c.data.size(), hint);
      ASSERT_TRUE(out.ok()) << c.name;
      EXPECT_EQ(out.value(), c.data) << c.name << ", hint " << hint;
    }
  }
}

TEST(Inflate, StopsAtTheLimitWhateverTheDataClaims) {
  const Bytes zeros(8 << 20, 0);
  const Bytes bomb = deflate(zeros, 9, Z_DEFAULT_STRATEGY);
  ASSERT_LT(bomb.size(), 10000u);
  EXPECT_TRUE(inflate_raw(bomb, zeros.size()).ok());
  // A limit as large as sizes go is no limit, not an overflow.
  const auto unbounded = inflate_raw(bomb, SIZE_MAX, SIZE_MAX);
  ASSERT_TRUE(unbounded.ok());
  EXPECT_EQ(unbounded.value(), zeros);
  for (std::size_t limit : {std::size_t{0}, std::size_t{1000}, zeros.size() - 1}) {
    const auto out = inflate_raw(bomb, limit, zeros.size());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), InflateError::kTooLarge) << limit;
  }
  const Bytes text = gpx_like(200);
  const auto stored = inflate_raw(deflate(text, 0, Z_DEFAULT_STRATEGY), text.size() - 1);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), InflateError::kTooLarge);
}

TEST(Inflate, DataCutShortIsDamagedAtEveryLength) {
  for (int level : {0, 6}) {
    const Bytes text = gpx_like(100);
    const Bytes packed = deflate(text, level, Z_DEFAULT_STRATEGY, 1500);
    for (std::size_t n = 0; n < packed.size(); ++n) {
      const auto out = inflate_raw(std::span(packed).first(n), 1 << 20);
      // The last byte may hold only the end code's last bits and padding.
      if (out.ok()) {
        EXPECT_EQ(out.value(), text) << "cut to " << n;
      } else {
        EXPECT_EQ(out.error(), InflateError::kDamaged) << "cut to " << n;
      }
    }
  }
}

TEST(Inflate, RefusesDamagedData) {
  const Bytes text = gpx_like(50);
  Bytes bad_check = deflate(text, 0, Z_DEFAULT_STRATEGY);
  bad_check[3] ^= 1;  // a stored block's length no longer matches its complement
  Bytes bad_block_type = {0x07, 0x00};  // final block of the reserved type 3
  // Matches into a dictionary the data does not come with reach back before its start.
  const Bytes before_start = deflate(text, 6, Z_DEFAULT_STRATEGY, 0, text);
  for (const Bytes& bad : {bad_check, bad_block_type, before_start, Bytes{}}) {
    const auto out = inflate_raw(bad, 1 << 20);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), InflateError::kDamaged);
  }
}

TEST(Inflate, IgnoresBytesAfterTheFinalBlock) {
  const Bytes text = gpx_like(50);
  Bytes packed = deflate(text, 6, Z_DEFAULT_STRATEGY);
  packed.insert(packed.end(), {'P', 'K', 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const auto out = inflate_raw(packed, 1 << 20);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value(), text);
}

}  // namespace
}  // namespace talvenor::engine
