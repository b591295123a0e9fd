#include "inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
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

// `data` as one gzip member packed by zlib, its header carrying the optional fields `header` names
// (extra field, name, comment, header check).
Bytes gzip(const Bytes& data, gz_header* header = nullptr) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  if (header) EXPECT_EQ(deflateSetHeader(&z, header), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 256);
  z.next_in = const_cast<std::uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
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

TEST(InflateGzip, ReadsMembersAsZlibWritesThem) {
  const Bytes text = gpx_like(400);
  const Bytes other = random_bytes(3000);
  std::uint8_t extra[] = {'A', 'p', 4, 0, 1, 2, 3, 4};
  char name[] = "ride.gpx";
  char comment[] = "exported";
  gz_header all{};
  all.extra = extra;
  all.extra_len = sizeof extra;
  all.name = reinterpret_cast<Bytef*>(name);
  all.comment = reinterpret_cast<Bytef*>(comment);
  all.hcrc = 1;
  gz_header name_only{};
  name_only.name = reinterpret_cast<Bytef*>(name);
  struct Case {
    const char* name;
    Bytes packed;
    Bytes expected;
  };
  const Case cases[] = {
      {"one member", gzip(text), text},
      {"an empty member", gzip({}), {}},
      {"extra field, name, comment and header check", gzip(text, &all), text},
      {"a name only", gzip(text, &name_only), text},
      {"three members, joined", joined({gzip(text), gzip(other, &all), gzip(text)}), joined({text, other, text})},
      {"an empty member between two", joined({gzip(other), gzip({}), gzip(text)}), joined({other, text})},
      {"zeros after the last member", joined({gzip(text), Bytes(512, 0)}), text},
  };
  for (const auto& c : cases) {
    const auto out = inflate_gzip(c.packed, 1 << 20);
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_EQ(out.value(), c.expected) << c.name;
  }
}

TEST(InflateGzip, RefusesDamagedMembers) {
  const Bytes text = gpx_like(100);
  const Bytes good = gzip(text);
  const auto changed = [](Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
  };
  gz_header checked{};
  checked.hcrc = 1;
  const Bytes with_check = gzip(text, &checked);
  struct Case {
    const char* name;
    Bytes packed;
  };
  const Case cases[] = {
      {"a wrong CRC-32", changed(good, good.size() - 8, good[good.size() - 8] ^ 1)},
      {"a wrong size", changed(good, good.size() - 3, good[good.size() - 3] ^ 1)},
      {"a wrong header check", changed(with_check, 11, with_check[11] ^ 1)},
      {"a reserved flag", changed(good, 3, 0x20)},
      {"another method than DEFLATE", changed(good, 2, 7)},
      {"not gzip", changed(good, 1, 0x8c)},
      {"bytes after the last member", joined({good, Bytes{'x', 0, 0, 0, 0, 0, 0, 0, 0, 0}})},
      {"a second member cut short", joined({good, Bytes(good.begin(), good.end() - 9)})},
      {"an extra field longer than the data", changed(changed(good, 3, 4), 10, 0xff)},
  };
  // No limit, so that whatever the last four bytes state as the size, the data is what is refused.
  for (const auto& c : cases) {
    const auto out = inflate_gzip(c.packed, SIZE_MAX);
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), InflateError::kDamaged) << c.name;
  }
  for (std::size_t n = 0; n < good.size(); ++n) {
    const auto out = inflate_gzip(std::span(good).first(n), SIZE_MAX);
    ASSERT_FALSE(out.ok()) << "cut to " << n;
    EXPECT_EQ(out.error(), InflateError::kDamaged) << "cut to " << n;
  }
}

TEST(InflateGzip, StopsAtTheLimitWhileUnpacking) {
  const Bytes zeros(8 << 20, 0);
  const Bytes bomb = gzip(zeros);
  EXPECT_TRUE(inflate_gzip(bomb, zeros.size()).ok());
  // Refused by its stated size; with that size changed to say nothing, while unpacking.
  Bytes lying = bomb;
  std::fill(lying.end() - 4, lying.end(), 0);
  for (const Bytes& b : {bomb, lying}) {
    const auto out = inflate_gzip(b, zeros.size() - 1);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), InflateError::kTooLarge);
  }
  // Members each within the limit, together beyond it.
  const Bytes half(zeros.begin(), zeros.begin() + zeros.size() / 2);
  const auto two = inflate_gzip(joined({gzip(half), gzip(half), gzip(Bytes{1})}), zeros.size());
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.error(), InflateError::kTooLarge);
}

TEST(InflateGzip, Crc32AgreesWithZlib) {
  for (std::size_t n : {0, 1, 3, 4, 5, 1000, 4099}) {
    const Bytes data = random_bytes(n);
    EXPECT_EQ(crc32(data), ::crc32(0, data.data(), static_cast<uInt>(n))) << n;
    // Continued in two parts.
    const std::size_t half = n / 2;
    EXPECT_EQ(crc32(std::span(data).subspan(half), crc32(std::span(data).first(half))), crc32(data)) << n;
  }
}

}  // namespace
}  // namespace talvenor::engine
