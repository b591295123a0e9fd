// Request resolution against the asset table compiled from the built page.
#include "asset_table.h"

#include "asset_response.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace talvenor {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

const std::filesystem::path kPageDir = TALVENOR_PAGE_DIR;

// Expected bytes come from the files on disk, so the test follows whatever page was built rather
// than fixed contents.
TEST(AssetTable, ResolvesRequestPaths) {
  const AssetTable& table = embedded_assets();
  const std::string start_page = read_file(kPageDir / "index.html");
  const std::string fog = read_file(kPageDir / "icons/icon-fog.png");
  struct Case {
    const char* request;
    const char* key;
    const std::string* bytes;
    const char* media_type;
  };
  // The root and the empty path fall to the start page, a name without extension gains .html, a
  // trailing slash is dropped and percent escapes are decoded before lookup, an encoded slash
  // included; /icons/icons/icon-fog.png is a key of its own holding the same bytes; unknown,
  // wrongly cased or undecodable paths are answered with the start page rather than nothing.
  const Case cases[] = {
      {.request = "/", .key = "/index.html", .bytes = &start_page, .media_type = "text/html"},
      {.request = "", .key = "/index.html", .bytes = &start_page, .media_type = "text/html"},
      {.request = "/index.html", .key = "/index.html", .bytes = &start_page, .media_type = "text/html"},
      {.request = "/index", .key = "/index.html", .bytes = &start_page, .media_type = "text/html"},
      {.request = "/icons/icon-fog.png",
       .key = "/icons/icon-fog.png",
       .bytes = &fog,
       .media_type = "image/png"},
      {.request = "/icons/icons/icon-fog.png",
       .key = "/icons/icons/icon-fog.png",
       .bytes = &fog,
       .media_type = "image/png"},
      {.request = "/icons/icon-fog.png/",
       .key = "/icons/icon-fog.png",
       .bytes = &fog,
       .media_type = "image/png"},
      {.request = "/icons/icon%2Dfog.png",
       .key = "/icons/icon-fog.png",
       .bytes = &fog,
       .media_type = "image/png"},
      {.request = "/icons%2Ficon-fog.png",
       .key = "/icons/icon-fog.png",
       .bytes = &fog,
       .media_type = "image/png"},
      {.request = "/no/such/file.png", .key = "/index.html", .bytes = &start_page, .media_type = "text/html"},
      {.request = "/icons/icon-fog.PNG",
       .key = "/index.html",
       .bytes = &start_page,
       .media_type = "text/html"},
      {.request = "/%zz", .key = "/index.html", .bytes = &start_page, .media_type = "text/html"},
  };
  // The key shows which entry answered; the bytes are compared whole, not just by length.
  for (const Case& c : cases) {
    auto asset = table.resolve(c.request);
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->key, c.key) << c.request;
    EXPECT_TRUE(asset->bytes == *c.bytes) << c.request;
    EXPECT_EQ(asset->media_type, c.media_type) << c.request;
  }
}

TEST(AssetTable, ServesTheLibrariesAndEngineWithTheirMediaTypes) {
  const AssetTable& table = embedded_assets();
  // Paths with versions and @ in them are keys as they stand, each served with the media type its
  // kind needs.
  const std::pair<const char*, const char*> cases[] = {
      {"/leaflet@1.9.4/dist/leaflet.js", "text/javascript"},
      {"/leaflet@1.9.4/dist/leaflet.css", "text/css"},
      {"/h3-js@3.7.2/dist/h3-js.umd.js", "text/javascript"},
      {"/ajax/libs/jszip/3.10.1/jszip.min.js", "text/javascript"},
      {"/engine/talvenor-engine.wasm", "application/wasm"},
      {"/icons/icon-strava.png", "image/png"},
      {"/IkonaTalvenor.png", "image/png"},
  };
  for (const auto& [path, media_type] : cases) {
    auto asset = table.resolve(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->key, path);
    EXPECT_EQ(asset->media_type, media_type) << path;
  }
}

// The vector comparison fails on any extra, missing or reordered header, so response_headers must
// give exactly these four in this order.
TEST(AssetResponse, HeadersNameTypeLengthAndCaching) {
  struct Case {
    const char* path;
    const char* content_type;
  };
  // Text types carry a UTF-8 charset while binary ones do not.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/engine/talvenor-engine.wasm", "application/wasm"},
      {"/leaflet@1.9.4/dist/leaflet.js", "text/javascript; charset=utf-8"},
      {"/leaflet@1.9.4/dist/leaflet.css", "text/css; charset=utf-8"},
      {"/IkonaTalvenor.png", "image/png"},
  };
  for (const Case& c : cases) {
    auto asset = embedded_assets().resolve(c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(response_headers(*asset), (std::vector<ResponseHeader>{
                                            {"Content-Type", c.content_type},
                                            {"Content-Length", std::to_string(asset->bytes.size())},
                                            {"Cache-Control", "no-store"},
                                            {"X-Content-Type-Options", "nosniff"},
                                        }))
        << c.path;
  }
}

TEST(AssetTable, EveryStoredAssetDecompressesToItsSourceFile) {
  const AssetTable& table = embedded_assets();
  std::set<std::string> on_disk;
  // Each regular file becomes a key-shaped path, relative, with forward slashes and a leading
  // slash: icons/icon-fog.png under the folder becomes /icons/icon-fog.png.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kPageDir)) {
    if (entry.is_regular_file())
      on_disk.insert("/" + entry.path().lexically_relative(kPageDir).generic_string());
  }
  std::set<std::string> stored;
  for (const AssetKey& key : table.keys()) {
    stored.emplace(key.path);
    auto bytes = table.read(key.path);
    ASSERT_TRUE(bytes) << key.path;
    // substr(1) drops the key's leading slash; joined with it, std::filesystem would take the path
    // as absolute and discard kPageDir.
    EXPECT_TRUE(*bytes == read_file(kPageDir / std::string(key.path).substr(1))) << key.path;
  }
  // Keys and files must match exactly, with nothing missing and nothing extra.
  EXPECT_EQ(stored, on_disk);
  // Identical files share one stored value.
  EXPECT_LT(table.values().size(), table.keys().size());
}

// A hand-built table whose one value cannot be decompressed.
TEST(AssetTable, DamagedValueIsNotServed) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  const StoredValue values[] = {{junk, sizeof junk, 10}};
  const AssetKey keys[] = {{"/index.html", 0}};
  AssetTable table(keys, values);
  // Both calls must fail: "/" maps to /index.html, the only key, whose value is the damaged one,
  // so resolve has no fallback left to serve.
  EXPECT_FALSE(table.read("/index.html"));
  EXPECT_FALSE(table.resolve("/"));
}

TEST(PercentDecode, Cases) {
  // Malformed escapes, a lone %, a single hex digit or a non-hex digit, are kept as written rather
  // than dropped; multi-byte escapes decode byte by byte, %C3%A4 giving the two bytes C3 and A4.
  const std::pair<const char*, const char*> cases[] = {
      {"/a%20b", "/a b"}, {"%41%42", "AB"},       {"%", "%"}, {"%4", "%4"},
      {"%g1", "%g1"},     {"%C3%A4", "\xC3\xA4"}, {"", ""},
  };
  for (const auto& [encoded, decoded] : cases) EXPECT_EQ(percent_decode(encoded), decoded) << encoded;
}

}  // namespace
}  // namespace talvenor
