/*
 * Turns a page's bridge request into a host action after two gates: first the permission table,
 * keyed by window label, document origin and "module.method", then the named operation's own
 * argument rules. Every refusal carries the text the page's promise is rejected with. origin_of()
 * cuts an absolute address down to its scheme and authority.
 */
#include "bridge_request.h"

#include "app_context.h"

#include <utility>

namespace talvenor {
namespace {

BridgeDecision refuse(std::string error) {
  return BridgeDecision{BridgeDecision::Kind::kRefuse, {}, std::move(error)};
}

}  // namespace

BridgeDecision decide(const AppContext& context, const BridgeRequest& request) {
  // Permission is checked before any argument, so a disallowed call is refused whatever it
  // carries.
  const std::string operation = request.module + "." + request.method;
  if (!context.permissions.allows(request.window_label, request.document_origin, operation)) {
    return refuse(operation + " not allowed");
  }
  if (operation == kOpenOperation) {
    if (request.args.size() != 1) return refuse("open expects exactly one address");
    // The link policy's refusal text becomes the error as it stands.
    if (auto refusal = context.link_policy.refusal(request.args[0])) return refuse(std::move(*refusal));
    return BridgeDecision{BridgeDecision::Kind::kOpenAddress, request.args[0], {}};
  }
  if (operation == kDownloadOutcomeOperation) {
    if (request.args.size() != 1 || request.args[0].empty())
      return refuse("outcome expects the download's address");
    return BridgeDecision{BridgeDecision::Kind::kReportDownload, request.args[0], {}};
  }
  if (operation == kProcessorsOperation) {
    if (!request.args.empty()) return refuse("processors takes no argument");
    return BridgeDecision{BridgeDecision::Kind::kReportProcessors, {}, {}};
  }
  using Kind = BridgeDecision::Kind;
  // The three file operations share one rule; their refusal names only the method, not the module.
  for (auto [files_operation, kind] : {std::pair{kTakeFilesOperation, Kind::kTakeFiles},
                                       std::pair{kStopWalkOperation, Kind::kStopWalk},
                                       std::pair{kChooseFolderOperation, Kind::kChooseFolder}}) {
    if (operation != files_operation) continue;
    if (!request.args.empty()) return refuse(request.method + " takes no argument");
    return BridgeDecision{kind, {}, {}};
  }
  if (operation == kCloseWindowOperation || operation == kFullscreenOperation) {
    if (!request.args.empty()) return refuse(request.method + " takes no argument");
    return BridgeDecision{operation == kCloseWindowOperation ? BridgeDecision::Kind::kCloseWindow
                                                             : BridgeDecision::Kind::kToggleFullscreen,
                          {}, {}};
  }
  if (operation == kZoomOperation) {
    // A wrong argument count and an unknown step name give the same refusal.
    auto step = request.args.size() == 1 ? parse_zoom_step(request.args[0]) : std::nullopt;
    if (!step) return refuse("zoom expects one step: in, out or reset");
    BridgeDecision decision{BridgeDecision::Kind::kZoom, {}, {}};
    decision.zoom = *step;
    return decision;
  }
  // A permitted operation that matches none of the branches above is still refused.
  return refuse(operation + " is not implemented");
}

std::string origin_of(const std::string& address) {
  auto scheme_end = address.find("://");
  // No "://", or an empty scheme before it, yields an empty origin.
  if (scheme_end == std::string::npos || scheme_end == 0) return {};
  auto authority_end = address.find_first_of("/?#", scheme_end + 3);
  return address.substr(0, authority_end);
}

}  // namespace talvenor
