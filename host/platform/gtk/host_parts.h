// The pieces that run_host wires together, one per concern.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gtk_host.h"

namespace talvenor::gtk {

// Serves the asset table under the page origin's scheme, marked secure and CORS-enabled.
void install_asset_scheme(WebKitWebContext* web_context, const AppContext& context);

// Injects the start-up scripts into documents of the page origin and answers bridge requests
// (opening addresses through GIO's default handler).
void install_page_bridge(WebKitUserContentManager* content, WebKitWebView* view, const AppContext& context);

// Saves downloads that the page starts where options.choose_download_path says.
void install_downloads(WebKitWebContext* web_context, GtkWindow* window, const HostOptions& options);

// A GTK save dialog asking where to save `suggested_name`; empty when the user cancels.
std::string ask_download_path(GtkWindow* parent, const std::string& suggested_name);

}  // namespace talvenor::gtk
