#include <cstdio>

#include "host_parts.h"

namespace talvenor::gtk {
namespace {

const char* request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Two checks: before a frame starts to load an address (outside addresses never load), and once
// the answer is there, when WebKit says whether it would replace the main frame's document. The
// second is the only place WebKitGTK tells the main frame from the frames inside the page. A
// link with a download attribute never gets there: it becomes a download at the first.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (host->navigation.may_navigate(request_uri(webkit_navigation_action_get_request(action))))
      return FALSE;
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* target = request_uri(webkit_response_policy_decision_get_request(response));
    if (host->navigation.may_replace_page(target)) return FALSE;
    std::fprintf(stderr, "talvenor: refused to replace the page with %s\n", target);
  } else {
    return FALSE;  // new windows: the web view's "create" handler refuses them
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Should the main frame ever show another document than the start page, the host loads the
// start page again rather than leave the window without its page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (host->navigation.holds_page(uri ? uri : "")) return;
  std::fprintf(stderr, "talvenor: the page was replaced with %s; loading it again\n", uri ? uri : "nothing");
  host->load_start_page();
}

}  // namespace

void install_navigation_policy(HostWindow& host) {
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
}

}  // namespace talvenor::gtk
