// Host side of the page's bridge object: a request names a module, a method and string
// arguments; the decision says what the host does with it. Pure logic, no UI toolkit.
#pragma once

#include <string>
#include <vector>

#include "page_zoom.h"

namespace talvenor {

struct AppContext;

struct BridgeRequest {
  std::string window_label;     // the window whose page sent the request
  std::string document_origin;  // "scheme://host[:port]" of the sending document
  std::string module;           // e.g. "opener"
  std::string method;           // e.g. "open"
  std::vector<std::string> args;
};

struct BridgeDecision {
  enum class Kind {
    kOpenAddress,     // hand `address` to the system's default handler
    kReportDownload,  // answer once the download of `address` has ended (see download_ledger.h)
    kReportProcessors,  // answer with the number of processors the application may use
    kTakeFiles,         // answer with the batches of handed files waiting for the page
    kStopWalk,          // stop walking the folders handed over
    kChooseFolder,      // ask the user for folders to load; answer whether any was chosen
    kCloseWindow,
    kToggleFullscreen,
    kZoom,  // zoom the page by `zoom`
    kRefuse,
  };
  Kind kind = Kind::kRefuse;
  std::string address;  // for kOpenAddress and kReportDownload
  std::string error;    // for kRefuse: the message the page's promise is rejected with
  ZoomStep zoom = ZoomStep::kReset;  // for kZoom
};

// Checks the permission table, then the operation's own rules (the link policy for
// "opener.open", one address for "downloads.outcome", a step for "window.zoom", no argument for
// the others).
BridgeDecision decide(const AppContext& context, const BridgeRequest& request);

// "scheme://host[:port]" of an absolute address; empty when the address has no authority.
std::string origin_of(const std::string& address);

}  // namespace talvenor
