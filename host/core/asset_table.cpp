/*
 * Serves the page's files from a sorted table of keys that point into Brotli-compressed values.
 * resolve() normalizes a request path, then tries up to four keys in order. For the first key
 * present it calls read(), which decompresses into a buffer of the recorded plain size. find() is
 * the binary search both rely on. media_type_for() picks the media type from the key that
 * answered, not from the request.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace talvenor {
namespace {

constexpr std::string_view kStartPage = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

AssetTable::AssetTable(std::span<const AssetKey> keys, std::span<const StoredValue> values)
    : keys_(keys), values_(values) {}

const AssetKey* AssetTable::find(std::string_view key) const {
  // Binary search by path, so the keys must be sorted in the byte-wise order std::string_view
  // compares by; with unsorted keys a stored path can be missed.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key,
                             [](const AssetKey& entry, std::string_view k) { return entry.path < k; });
  return it != keys_.end() && it->path == key ? &*it : nullptr;
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
  const AssetKey* entry = find(key);
  if (!entry) return std::nullopt;
  const StoredValue& value = values_[entry->value];
  std::string plain(value.plain_size, '\0');
  std::size_t decoded = plain.size();
  auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
  // The decoded size must equal plain_size exactly, so a value that decodes to fewer bytes than
  // recorded counts as damaged too.
  if (BrotliDecoderDecompress(value.size, value.data, &decoded, out) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != value.plain_size) {
    return std::nullopt;
  }
  return plain;
}

std::optional<Asset> AssetTable::resolve(std::string_view request_path) const {
  // Only one trailing slash is dropped, before decoding. "/guide/" tries "/guide", "/guide.html",
  // "/guide/index.html" and then "/index.html". "/" becomes empty and so means the start page.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) path = std::string(kStartPage);
  if (path.front() != '/') path.insert(path.begin(), '/');

  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 std::string(kStartPage)};
  for (const std::string& key : candidates) {
    if (!find(key)) continue;
    auto bytes = read(key);
    // A key that exists but fails to decompress ends the search with nothing; later candidates are
    // not tried.
    if (!bytes) return std::nullopt;
    return Asset{key, std::move(*bytes), media_type_for(key)};
  }
  return std::nullopt;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must lie inside the text, so "%4" at the end, or "%zz", is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The first listed extension the path ends with wins. The comparison keeps case, so "/A.PNG" gets
// application/octet-stream.
std::string_view media_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".png", "image/png"},       {".css", "text/css"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"}, {".wasm", "application/wasm"},
      {".json", "application/json"}, {".svg", "image/svg+xml"},   {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(path, extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace talvenor
