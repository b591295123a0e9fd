#include "inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace talvenor::engine {

namespace {

constexpr int kMaxCodeBits = 15;
// Codes up to this length are decoded by one table lookup; longer (rarer) ones bit by bit.
constexpr int kFastBits = 10;
constexpr unsigned kFastMask = (1u << kFastBits) - 1;
// Match copies write in steps of 8 bytes and may run up to 7 bytes past the match.
constexpr std::size_t kSlack = 8;
// DEFLATE unpacks to at most this many bytes per packed byte (a 258-byte match in two bits).
constexpr std::size_t kMaxRatio = 1032;
// Limits beyond this are taken as this, which no memory holds, so that sizes never overflow.
constexpr std::size_t kMaxLimit = std::numeric_limits<std::size_t>::max() / 4;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of its code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: a table for the codes of up to kFastBits bits, indexed by the next
// bits of the stream (which hold a code's first bit lowest), and the counts and symbols of the
// canonical order for the longer ones.
struct Huffman {
  // symbol << 4 | length; 0 where no short code starts with these bits.
  std::array<std::uint16_t, 1u << kFastBits> fast{};
  std::array<std::uint16_t, kMaxCodeBits + 1> count{};
  std::array<std::uint16_t, 288> symbol{};

  // False when the lengths describe more codes than there are bit patterns.
  bool build(const std::uint8_t* lengths, std::size_t n) {
    fast.fill(0);
    count.fill(0);
    for (std::size_t s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    std::array<std::uint16_t, kMaxCodeBits + 2> offset{};
    for (int len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = offset[len] + count[len];
    std::array<unsigned, kMaxCodeBits + 1> next_code{};
    unsigned code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      code = (code + count[len - 1]) << 1;
      next_code[len] = code;
    }
    for (std::size_t s = 0; s < n; ++s) {
      const int len = lengths[s];
      if (len == 0) continue;
      symbol[offset[len]++] = static_cast<std::uint16_t>(s);
      const unsigned c = next_code[len]++;
      if (len > kFastBits) continue;
      unsigned reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
      const auto entry = static_cast<std::uint16_t>(s << 4 | static_cast<unsigned>(len));
      for (unsigned i = reversed; i < fast.size(); i += 1u << len) fast[i] = entry;
    }
    return true;
  }
};

class Inflater {
 public:
  // `packed` is all the data to unpack (one raw stream, or every member of a gzip file): it
  // sizes the first buffer together with `size_hint`.
  Inflater(std::span<const std::uint8_t> packed, std::size_t limit, std::size_t size_hint)
      : limit_(std::min(limit, kMaxLimit)) {
    // The declared size is believed only as far as the data could unpack.
    const std::size_t most = packed.size() > limit_ / kMaxRatio ? limit_ : packed.size() * kMaxRatio;
    out_.resize(std::min(std::max<std::size_t>(size_hint, 1u << 16), most) + kSlack);
  }

  // Unpacks the raw DEFLATE stream at the start of `packed` after what was unpacked before;
  // returns how many bytes of `packed` it took (up to the whole byte after its final block).
  Result<std::size_t, InflateError> stream(std::span<const std::uint8_t> packed) {
    at_ = packed.data();
    end_ = packed.data() + packed.size();
    bits_ = 0;
    count_ = 0;
    overrun_ = 0;
    bool last = false;
    while (!last) {
      refill();
      last = take(1) != 0;
      const unsigned type = take(2);
      bool ok = false;
      if (type == 0) {
        ok = stored();
      } else if (type == 1) {
        ok = codes(fixed().first, fixed().second);
      } else if (type == 2) {
        ok = dynamic();
      }
      if (!ok) return too_large_ ? InflateError::kTooLarge : InflateError::kDamaged;
    }
    // Bits read past the end of the data mean it was cut short.
    if (overrun_ * 8 > count_) return InflateError::kDamaged;
    // The bytes still whole in the bit buffer (less the zeros read past the end) follow the stream.
    const std::size_t unread = count_ / 8 - overrun_;
    return static_cast<std::size_t>(at_ - packed.data()) - unread;
  }

  std::size_t produced() const { return produced_; }
  const std::uint8_t* data() const { return out_.data(); }

  std::vector<std::uint8_t> output() && {
    out_.resize(produced_);
    return std::move(out_);
  }

 private:
  // Fills the bit buffer to at least 56 bits. Near the end of the data, missing bytes read as
  // zeros and are counted; once more of them are missing than the buffer can hold, some were
  // used, and the data is cut short.
  void refill() {
    if (end_ - at_ >= 8) {
      // Loads 8 bytes and keeps the whole ones that fit; the bits above `count_` are those of
      // the bytes the next load reads again, so the loads agree.
      std::uint64_t word;
      std::memcpy(&word, at_, 8);
      bits_ |= word << count_;
      at_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      std::uint64_t byte = 0;
      if (at_ < end_) {
        byte = *at_++;
      } else {
        ++overrun_;
      }
      bits_ |= byte << count_;
      count_ += 8;
    }
  }

  bool cut_short() const { return overrun_ > 8; }

  unsigned take(unsigned n) {
    const auto value = static_cast<unsigned>(bits_ & ((std::uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return value;
  }

  // The next symbol of `code`, or -1 when the bits are no code of it.
  int decode(const Huffman& code) {
    const unsigned entry = code.fast[bits_ & kFastMask];
    if (entry != 0) {
      take(entry & 15);
      return static_cast<int>(entry >> 4);
    }
    int first = 0;
    int index = 0;
    int value = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      value |= static_cast<int>(take(1));
      const int n = code.count[len];
      if (value - n < first) return code.symbol[index + (value - first)];
      index += n;
      first = (first + n) << 1;
      value <<= 1;
    }
    return -1;
  }

  // Room for `n` more bytes (and the slack of a copy), within the limit.
  bool reserve(std::size_t n) {
    if (produced_ + n + kSlack <= out_.size()) return true;
    if (produced_ + n > limit_) {
      too_large_ = true;
      return false;
    }
    out_.resize(std::min(std::max(out_.size() * 2, produced_ + n + kSlack), limit_ + kSlack));
    return true;
  }

  bool stored() {
    // The block starts at the next whole byte: step back over the whole bytes in the buffer.
    take(count_ % 8);
    const std::size_t buffered = count_ / 8;
    if (overrun_ > buffered) return false;
    at_ -= buffered - overrun_;
    bits_ = 0;
    count_ = 0;
    overrun_ = 0;
    if (end_ - at_ < 4) return false;
    const unsigned length = at_[0] | at_[1] << 8;
    const unsigned check = at_[2] | at_[3] << 8;
    at_ += 4;
    if ((length ^ 0xffffu) != check || static_cast<std::size_t>(end_ - at_) < length) return false;
    if (!reserve(length)) return false;
    std::memcpy(out_.data() + produced_, at_, length);
    produced_ += length;
    at_ += length;
    return true;
  }

  bool dynamic() {
    const unsigned literals = take(5) + 257;
    const unsigned distances = take(5) + 1;
    const unsigned code_lengths = take(4) + 4;
    if (literals > 286 || distances > 30) return false;
    std::array<std::uint8_t, 19> length_of_length{};
    for (unsigned i = 0; i < code_lengths; ++i) {
      refill();
      length_of_length[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(take(3));
    }
    Huffman length_code;
    if (!length_code.build(length_of_length.data(), length_of_length.size())) return false;
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (unsigned i = 0; i < literals + distances;) {
      refill();
      if (cut_short()) return false;
      const int symbol = decode(length_code);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t value = 0;
      unsigned repeat;
      if (symbol == 16) {
        if (i == 0) return false;
        value = lengths[i - 1];
        repeat = 3 + take(2);
      } else if (symbol == 17) {
        repeat = 3 + take(3);
      } else {
        repeat = 11 + take(7);
      }
      if (i + repeat > literals + distances) return false;
      while (repeat-- > 0) lengths[i++] = value;
    }
    // A block without its end code could never end.
    if (lengths[256] == 0) return false;
    Huffman literal_code;
    Huffman distance_code;
    return literal_code.build(lengths.data(), literals) && distance_code.build(lengths.data() + literals, distances) &&
           codes(literal_code, distance_code);
  }

  static const std::pair<Huffman, Huffman>& fixed() {
    static const std::pair<Huffman, Huffman> tables = [] {
      std::array<std::uint8_t, 288> lengths{};
      for (std::size_t s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      std::pair<Huffman, Huffman> t;
      t.first.build(lengths.data(), lengths.size());
      lengths.fill(5);
      t.second.build(lengths.data(), 30);
      return t;
    }();
    return tables;
  }

  // The symbols of a compressed block, up to its end code.
  bool codes(const Huffman& literal_code, const Huffman& distance_code) {
    for (;;) {
      // One refill covers a symbol: a literal or length code with its extra bits and a distance
      // code with its own, at most 48 bits.
      refill();
      if (cut_short()) return false;
      int symbol = decode(literal_code);
      if (symbol < 256) {
        if (symbol < 0 || !reserve(1)) return false;
        out_[produced_++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      if (symbol == 256) return true;
      symbol -= 257;
      if (symbol >= 29) return false;
      const std::size_t length = kLengthBase[symbol] + take(kLengthExtra[symbol]);
      const int d = decode(distance_code);
      if (d < 0 || d >= 30) return false;
      const std::size_t distance = kDistanceBase[d] + take(kDistanceExtra[d]);
      if (distance > produced_ || !reserve(length)) return false;
      std::uint8_t* to = out_.data() + produced_;
      const std::uint8_t* from = to - distance;
      if (distance >= 8) {
        // Each step reads only bytes written before it, however the match overlaps itself.
        for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
      } else if (distance == 1) {
        std::memset(to, *from, length);
      } else {
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
      }
      produced_ += length;
    }
  }

  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::size_t limit_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  std::size_t overrun_ = 0;
  std::vector<std::uint8_t> out_;
  std::size_t produced_ = 0;
  bool too_large_ = false;
};

}  // namespace

Result<std::vector<std::uint8_t>, InflateError> inflate_raw(std::span<const std::uint8_t> packed, std::size_t limit,
                                                              std::size_t size_hint) {
  Inflater inflater(packed, limit, size_hint);
  const auto taken = inflater.stream(packed);
  if (!taken.ok()) return taken.error();
  return std::move(inflater).output();
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  static const std::array<std::array<std::uint32_t, 256>, 4> table = [] {
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
      for (std::size_t k = 1; k < 4; ++k) t[k][n] = t[0][t[k - 1][n] & 0xff] ^ (t[k - 1][n] >> 8);
    }
    return t;
  }();
  crc = ~crc;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  // Four bytes a step (the table of each byte's effect four, three, two and one steps on).
  for (; n >= 4; n -= 4, p += 4) {
    crc ^= static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    crc = table[3][crc & 0xff] ^ table[2][(crc >> 8) & 0xff] ^ table[1][(crc >> 16) & 0xff] ^ table[0][crc >> 24];
  }
  for (; n > 0; --n, ++p) crc = table[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
  return ~crc;
}

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The length of the gzip member header at the start of `data` (RFC 1952: the fixed ten bytes,
// then the optional extra field, name, comment and header check its flags announce), or 0 when
// it is no gzip header or is damaged or cut short.
std::size_t gzip_header(std::span<const std::uint8_t> data) {
  constexpr std::uint8_t kHeaderCheck = 2, kExtra = 4, kName = 8, kComment = 16, kReserved = 0xe0;
  if (data.size() < 10 || data[0] != 0x1f || data[1] != 0x8b || data[2] != 8) return 0;
  const std::uint8_t flags = data[3];
  if (flags & kReserved) return 0;
  std::size_t at = 10;
  if (flags & kExtra) {
    if (data.size() - at < 2) return 0;
    const std::size_t length = data[at] | data[at + 1] << 8;
    at += 2;
    if (data.size() - at < length) return 0;
    at += length;
  }
  for (const std::uint8_t text : {kName, kComment}) {
    if (!(flags & text)) continue;
    const auto end = std::find(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(), 0);
    if (end == data.end()) return 0;
    at = static_cast<std::size_t>(end - data.begin()) + 1;
  }
  if (flags & kHeaderCheck) {
    if (data.size() - at < 2) return 0;
    const unsigned check = data[at] | data[at + 1] << 8;
    if ((crc32(data.first(at)) & 0xffff) != check) return 0;
    at += 2;
  }
  return at;
}

}  // namespace

Result<std::vector<std::uint8_t>, InflateError> inflate_gzip(std::span<const std::uint8_t> packed, std::size_t limit) {
  if (packed.size() < 18) return InflateError::kDamaged;
  // A member unpacks to at least its stated size (the size modulo 2^32), so a last member that
  // states more than the limit is refused before any work; its size also sizes the first buffer.
  const std::size_t last_size = le32(packed.data() + packed.size() - 4);
  if (last_size > limit) return InflateError::kTooLarge;
  Inflater inflater(packed, limit, last_size);
  std::size_t at = 0;
  do {
    const std::size_t header = gzip_header(packed.subspan(at));
    if (header == 0) return InflateError::kDamaged;
    at += header;
    const std::size_t start = inflater.produced();
    const auto taken = inflater.stream(packed.subspan(at));
    if (!taken.ok()) return taken.error();
    at += taken.value();
    if (packed.size() - at < 8) return InflateError::kDamaged;
    const std::size_t size = inflater.produced() - start;
    if (crc32({inflater.data() + start, size}) != le32(packed.data() + at) ||
        static_cast<std::uint32_t>(size) != le32(packed.data() + at + 4)) {
      return InflateError::kDamaged;
    }
    at += 8;
    // Zeros after the last member are padding (as some tools write); anything else must be a
    // further member.
  } while (at < packed.size() && !std::all_of(packed.begin() + static_cast<std::ptrdiff_t>(at), packed.end(),
                                              [](std::uint8_t b) { return b == 0; }));
  return std::move(inflater).output();
}

}  // namespace talvenor::engine
