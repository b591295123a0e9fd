// The HTTP head an asset is answered with. The web view treats answers of the page's own scheme
// like HTTP answers: WebAssembly's streaming compilation insists on the media type
// "application/wasm", `fetch` shows the page only the headers that are sent, and the web view's
// persistent cache must never hand out a page from an earlier build after an update.
#pragma once

#include <string>
#include <vector>

#include "asset_table.h"

namespace talvenor {

struct ResponseHeader {
  std::string name;
  std::string value;

  friend bool operator==(const ResponseHeader&, const ResponseHeader&) = default;
};

// Content-Type (text types with charset=utf-8), Content-Length, Cache-Control: no-store and
// X-Content-Type-Options: nosniff, in this order.
std::vector<ResponseHeader> response_headers(const Asset& asset);

}  // namespace talvenor
