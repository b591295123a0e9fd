#include "asset_response.h"

namespace talvenor {
namespace {

// The page's text files are all written as UTF-8; saying so spares the web view a guess.
bool is_text(std::string_view media_type) {
  return media_type.starts_with("text/") || media_type == "application/json" || media_type == "image/svg+xml";
}

}  // namespace

std::vector<ResponseHeader> response_headers(const Asset& asset) {
  std::string content_type(asset.media_type);
  if (is_text(asset.media_type)) content_type += "; charset=utf-8";
  return {
      {"Content-Type", std::move(content_type)},
      {"Content-Length", std::to_string(asset.bytes.size())},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
  };
}

}  // namespace talvenor
