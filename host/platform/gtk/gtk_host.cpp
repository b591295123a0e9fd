#include "gtk_host.h"

#include <cstdio>
#include <string>

#include "bridge_request.h"
#include "host_parts.h"

namespace talvenor::gtk {
namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "talvenor: an error occurred while running the application: %s\n", message.c_str());
  return kStartupFailure;
}

// Window icons at every size the build embeds; the window manager picks the one it needs.
GList* load_window_icons(const AppContext& context) {
  GList* icons = nullptr;
  for (std::string_view png : context.window_icons) {
    GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) icons = g_list_append(icons, pixbuf);
    g_object_unref(stream);
  }
  return icons;
}

// The page keeps its cache and storage between runs, in the per-user folders named after the
// application identifier.
WebKitWebContext* create_web_context(const AppContext& context) {
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), context.identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), context.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return web_context;
}

// The page is the whole application: navigating the main frame to any other address (a plain
// link, a file dropped beside the drop zone) would discard everything the user has loaded. Such
// navigations are refused; new-window links reach the system through the bridge instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  const auto* context = static_cast<const AppContext*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  const bool own_page = origin_of(target) == context->origin();
  const bool local_content = target.rfind("blob:", 0) == 0 || target.rfind("data:", 0) == 0 || target == "about:blank";
  if (own_page || local_content) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

WebKitWebView* create_web_view(WebKitWebContext* web_context, WebKitUserContentManager* content,
                               const AppContext& context) {
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  if (!view) return nullptr;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Tile servers and Overpass refuse anonymous browser agents: name the application.
  const std::string version = context.version.to_string();
  webkit_settings_set_user_agent_with_application_details(settings, context.name.c_str(), version.c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);

  std::vector<const char*> allow;
  for (const std::string& pattern : context.cors_allowlist) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  webkit_web_view_set_cors_allowlist(view, allow.data());

  // The page never gets a second window: requests for one are refused.
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<AppContext*>(&context));
  return view;
}

GtkWindow* create_window(const AppContext& context) {
  const WindowSettings& settings = context.main_window;
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_role(window, settings.label.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorated);
  GdkGeometry hints{};
  hints.min_width = settings.min_width;
  hints.min_height = settings.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (settings.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GList* icons = load_window_icons(context);
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
  return window;
}

}  // namespace

int run_host(const AppContext& context, HostOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.name.c_str());

  WebKitWebContext* web_context = create_web_context(context);
  if (!web_context) return fail("the web view's context cannot be created");
  install_asset_scheme(web_context, context);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = create_web_view(web_context, content, context);
  if (!view) return fail("the web view cannot be created");
  install_page_bridge(content, view, context);

  GtkWindow* window = create_window(context);
  install_downloads(web_context, window, options);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (options.on_window_created) options.on_window_created(window, view);

  const std::string start = context.start_uri();
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_main();

  g_object_unref(content);
  g_object_unref(web_context);
  return 0;
}

}  // namespace talvenor::gtk
