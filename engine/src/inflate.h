// Unpacking DEFLATE data (RFC 1951), the packing of ZIP entries and gzip files (RFC 1952): done here rather
// than by the web view's decompression stream, which costs the intake of a large archive more than
// reading its tracks does. The output is bounded by a limit whatever the data claims, so that a
// small hostile entry cannot fill memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "result.h"

namespace talvenor::engine {

enum class InflateError {
  kDamaged,   // not DEFLATE data, or cut short
  kTooLarge,  // unpacks to more than the limit
};

// Unpacks raw DEFLATE data (no zlib or gzip wrapper) into at most `limit` bytes. `size_hint`, the
// size the container declares, only sizes the first buffer (never beyond what the data could
// unpack to). Bytes after the final block are ignored.
Result<std::vector<std::uint8_t>, InflateError> inflate_raw(std::span<const std::uint8_t> packed,
                                                            std::size_t limit,
                                                            std::size_t size_hint = 0);

// Unpacks gzip data (RFC 1952): one member or several one after the other (their data joined),
// each member's header read with its optional fields and its data checked against its CRC-32 and
// size; zeros after the last member are ignored. At most `limit` bytes in all, refused as soon as
// unpacking passes it (or up front when the last member states a larger size).
Result<std::vector<std::uint8_t>, InflateError> inflate_gzip(std::span<const std::uint8_t> packed,
                                                             std::size_t limit);

// The CRC-32 of gzip and ZIP (polynomial 0xedb88320), continuing from `crc` (0 to start).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace talvenor::engine
