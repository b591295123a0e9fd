// The page's files, compiled into the executable as Brotli-compressed values keyed by their
// absolute path in the page origin, and the rule that turns a request path into one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvenor {

// One compressed value; several keys may point at the same value.
struct StoredValue {
  const unsigned char* data;
  std::size_t size;
  std::size_t plain_size;
};

// One key ("/icons/icon-map.png") and the index of its value.
struct AssetKey {
  std::string_view path;
  std::uint32_t value;
};

struct Asset {
  std::string key;              // the key that answered
  std::string bytes;            // decompressed contents
  std::string_view media_type;  // e.g. "text/html"
};

class AssetTable {
 public:
  // `keys` must be sorted by path and every value index must be valid.
  AssetTable(std::span<const AssetKey> keys, std::span<const StoredValue> values);

  // Answers a request path: drop one trailing "/", percent-decode, an empty path means the start
  // page; then the path itself, path + ".html", path + "/index.html" and finally "/index.html".
  // Returns nothing only when not even the start page is stored.
  std::optional<Asset> resolve(std::string_view request_path) const;

  // The decompressed contents of exactly this key, or nothing when it is absent or its stored
  // value is damaged.
  std::optional<std::string> read(std::string_view key) const;

  std::span<const AssetKey> keys() const { return keys_; }
  std::span<const StoredValue> values() const { return values_; }

 private:
  const AssetKey* find(std::string_view key) const;

  std::span<const AssetKey> keys_;
  std::span<const StoredValue> values_;
};

// The table compiled into this executable from the built page.
const AssetTable& embedded_assets();

// Decodes %XX escapes; a '%' not followed by two hex digits is kept as it is.
std::string percent_decode(std::string_view text);

// Media type by file extension; "application/octet-stream" for unknown ones.
std::string_view media_type_for(std::string_view path);

}  // namespace talvenor
