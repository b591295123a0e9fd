// libFuzzer target for the engine's inflate (ZIP entries and gzip files are outside input): any
// bytes, read as raw DEFLATE data and as gzip members, must give data within the limit or an
// error, never a crash, a hang or memory beyond the limit; and whatever zlib unpacks in full
// within the limit, the engine unpacks to the same bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "inflate.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::size_t kLimit = 1 << 16;

// zlib's reading of the data, when it reaches the end of the final block within the limit.
bool zlib_inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.resize(kLimit + 1);
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return status == Z_STREAM_END && out.size() <= kLimit;
}

// zlib's reading of the data as gzip members one after the other, when they take all of it and
// unpack within the limit.
bool zlib_gunzip(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  out.resize(kLimit + 1);
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = Z_STREAM_END;
  while (z.avail_in > 0 && status == Z_STREAM_END) {
    status = inflate(&z, Z_FINISH);
    if (status == Z_STREAM_END && z.avail_in > 0) inflateReset(&z);
  }
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return size > 0 && status == Z_STREAM_END && out.size() <= kLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenor::engine;
  const auto ours = inflate_raw({data, size}, kLimit, size * 4);
  if (ours.ok()) check(ours.value().size() <= kLimit);
  std::vector<std::uint8_t> reference;
  if (zlib_inflate(data, size, reference)) {
    check(ours.ok());
    check(ours.value() == reference);
  }
  const auto gunzipped = inflate_gzip({data, size}, kLimit);
  if (gunzipped.ok()) check(gunzipped.value().size() <= kLimit);
  if (zlib_gunzip(data, size, reference)) {
    check(gunzipped.ok());
    check(gunzipped.value() == reference);
  }
  return 0;
}
