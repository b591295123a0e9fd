#include "gtk_host.h"

#include <cstdio>
#include <string>
#include <vector>

#include "file_handoff.h"
#include "host_parts.h"
#include "render_node.h"

namespace talvenor::gtk {
namespace {

// How long the cover may hide a page that never finishes loading.
constexpr guint kCoverTimeoutSeconds = 15;

// Window icons at every size the build embeds; the window manager picks the one it needs.
GList* load_window_icons(const AppContext& context) {
  GList* icons = nullptr;
  for (std::string_view png : context.window_icons) {
    GInputStream* stream =
        g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr))
      icons = g_list_append(icons, pixbuf);
    g_object_unref(stream);
  }
  return icons;
}

// The page keeps its cache and storage between runs, in the per-user folders named after the
// application identifier.
WebKitWebContext* create_web_context(const AppContext& context) {
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), context.identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), context.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return web_context;
}

WebKitWebView* create_web_view(WebKitWebContext* web_context, WebKitUserContentManager* content,
                               const HostWindow& host) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
      "is-controlled-by-automation", static_cast<gboolean>(host.options.controlled_by_automation), nullptr));
  if (!view) return nullptr;
  const AppContext& context = host.context;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Tile servers and Overpass refuse anonymous browser agents: name the application, its version
  // and the project's address.
  const std::string version = context.version.to_string();
  webkit_settings_set_user_agent_with_application_details(settings, context.name.c_str(), version.c_str());
  const std::string agent = std::string(webkit_settings_get_user_agent(settings)) + " " + context.agent_comment();
  webkit_settings_set_user_agent(settings, agent.c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  // Until the page paints its own background, the view shows the theme's instead of white.
  GdkRGBA background = host.background;
  webkit_web_view_set_background_color(view, &background);

  std::vector<const char*> allow;
  for (const std::string& pattern : context.cors_allowlist) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  webkit_web_view_set_cors_allowlist(view, allow.data());

  // The page never gets a second window: requests for one are refused.
  g_signal_connect(
      view, "create",
      G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
      nullptr);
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

// The tooltip of a page element (its title) stays up over a dialog that opens under the pointer
// (the file chooser, the save dialog, the page's alerts) and can be left behind, emptied, when the
// dialog closes. While another window is the active one, the web view shows no tooltip; the web
// view answers the next query with its own tooltip, or none, once the window is active again.
void on_window_active_changed(GtkWindow* window, GParamSpec*, gpointer view) {
  gtk_widget_set_has_tooltip(GTK_WIDGET(view), gtk_window_is_active(window));
  gtk_widget_trigger_tooltip_query(GTK_WIDGET(view));
}

// Runs after the web view has drawn its frame (which lets it draw the next one), and paints the
// frame over while the page is covered. A widget laid over the web view would hide it from the
// windowing system instead, and a web view that is never exposed draws no further frames.
gboolean paint_cover(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* host = static_cast<HostWindow*>(data);
  if (!host->covered) return FALSE;
  gdk_cairo_set_source_rgba(cr, &host->background);
  cairo_paint(cr);
  return FALSE;
}

// The first frame of the window: the cover (or the page) in the theme's background.
gboolean on_first_draw(GtkWidget* window, cairo_t*, gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_first_draw), data);
  if (host->options.on_first_paint) host->options.on_first_paint();
  return FALSE;
}

// The load event has fired: every script has run and every picture of the markup is in. The
// page has been laid out and drawn once two animation frames have passed; then the cover can go.
// A web view that draws no frames (no usable graphics) gets a second to lay the page out.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) host->downloads.reset();
  if (event != WEBKIT_LOAD_FINISHED || !host->covered) return;
  static constexpr char kTwoFrames[] =
      "document.body.getBoundingClientRect();"
      "await Promise.race([new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),"
      "                    new Promise((done) => setTimeout(done, 1000))]);";
  const std::string world(kHostScriptWorld);
  webkit_web_view_call_async_javascript_function(
      view, kTwoFrames, -1, nullptr, world.c_str(), nullptr, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer shown) {
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        if (value) g_object_unref(value);
        static_cast<HostWindow*>(shown)->uncover();
      },
      host);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  static_cast<HostWindow*>(data)->uncover();
  return FALSE;
}

}  // namespace

void HostWindow::load_start_page() {
  if (!covered) {
    covered = true;
    gtk_widget_queue_draw(GTK_WIDGET(view));
    cover_timeout = g_timeout_add_seconds(
        kCoverTimeoutSeconds,
        +[](gpointer data) -> gboolean {
          auto* host = static_cast<HostWindow*>(data);
          host->cover_timeout = 0;
          host->uncover();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  navigation.expect_host_load();
  const std::string start = context.start_uri();
  webkit_web_view_load_uri(view, start.c_str());
}

void HostWindow::uncover() {
  if (!covered) return;
  if (cover_timeout) g_source_remove(cover_timeout);
  cover_timeout = 0;
  covered = false;
  gtk_widget_queue_draw(GTK_WIDGET(view));
  if (options.on_page_shown) options.on_page_shown();
}

bool prepare_display(const AppContext& context) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // The page is dark; so are the toolkit's own parts that it opens: a select's list of choices,
  // the file and save dialogs, the confirmations.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.name.c_str());

  // WebKit draws through DMA-BUF buffers of a GPU's render node. Without one (no GPU, many
  // virtual machines and remote displays) that renderer paints the first frame and no more: the
  // window looks frozen. WebKit's shared-memory renderer works everywhere; a choice already made
  // in the environment stands.
  if (!has_render_node("/dev/dri")) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  return true;
}

std::string open_main_window(HostWindow& host, GtkApplication* application) {
  const AppContext& context = host.context;
  const HostOptions& options = host.options;
  if (!gdk_rgba_parse(&host.background, context.main_window.background.c_str())) {
    return "the background colour \"" + context.main_window.background + "\" cannot be read";
  }

  WebKitWebContext* web_context = create_web_context(context);
  if (!web_context) return "the web view's context cannot be created";
  if (options.on_web_context_created) options.on_web_context_created(web_context);
  install_asset_scheme(web_context, host);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  host.view = create_web_view(web_context, content, host);
  // The web view holds both from here on.
  g_object_unref(content);
  g_object_unref(web_context);
  if (!host.view) return "the web view cannot be created";

  host.window = create_window(context);
  gtk_window_set_application(host.window, application);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  g_signal_connect_after(host.view, "draw", G_CALLBACK(paint_cover), &host);
  g_signal_connect(host.window, "draw", G_CALLBACK(on_first_draw), &host);
  g_signal_connect(host.window, "notify::is-active", G_CALLBACK(on_window_active_changed), host.view);
  g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
  g_signal_connect(host.view, "load-failed", G_CALLBACK(on_load_failed), &host);

  install_page_bridge(content, host);
  install_downloads(web_context, host);
  install_navigation_policy(host);
  install_script_dialogs(host);
  install_crash_recovery(host);
  install_window_memory(host);
  install_file_drops(host);
  if (options.on_window_created) options.on_window_created(host.window, host.view);

  host.load_start_page();
  gtk_widget_show_all(GTK_WIDGET(host.window));
  gtk_widget_grab_focus(GTK_WIDGET(host.view));
  return {};
}

}  // namespace talvenor::gtk
