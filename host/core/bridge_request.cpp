#include "bridge_request.h"

#include "app_context.h"

namespace talvenor {
namespace {

BridgeDecision refuse(std::string error) {
  return BridgeDecision{BridgeDecision::Kind::kRefuse, {}, std::move(error)};
}

}  // namespace

BridgeDecision decide(const AppContext& context, const BridgeRequest& request) {
  const std::string operation = request.module + "." + request.method;
  if (!context.permissions.allows(request.window_label, request.document_origin, operation)) {
    return refuse(operation + " not allowed");
  }
  if (operation == kOpenOperation) {
    if (request.args.size() != 1) return refuse("open expects exactly one address");
    if (!context.link_policy.accepts(request.args[0])) {
      return refuse("argument 0 does not match the pattern " + context.link_policy.pattern());
    }
    return BridgeDecision{BridgeDecision::Kind::kOpenAddress, request.args[0], {}};
  }
  return refuse(operation + " is not implemented");
}

std::string origin_of(const std::string& address) {
  auto scheme_end = address.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return {};
  auto authority_end = address.find_first_of("/?#", scheme_end + 3);
  return address.substr(0, authority_end);
}

}  // namespace talvenor
