// The window remembers itself: its size, position (where the windowing system lets the
// application place windows), maximised state and page zoom are read from the user's
// configuration folder before the window is shown and written back, replacing the file whole
// (g_file_set_contents writes a new file and renames it), a moment after they change and when the
// window closes.
#include <string>

#include "host_parts.h"
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include "window_state.h"

namespace talvenor::gtk {
namespace {

// How long after a change the state is written: a resize by dragging sends many changes.
constexpr guint kSaveDelayMs = 1000;

struct WindowMemory {
  HostWindow* host;
  std::string path;
  WindowState state;
  guint timeout = 0;
};

// Wayland gives applications no say in where their windows go.
bool can_place_windows(GtkWidget* widget) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget))) return false;
#endif
  (void)widget;
  return true;
}

std::string state_path(const AppContext& context) {
  gchar* lower = g_ascii_strdown(context.name.c_str(), -1);
  gchar* path = g_build_filename(g_get_user_config_dir(), lower, "window-state.ini", nullptr);
  std::string out = path;
  g_free(path);
  g_free(lower);
  return out;
}

void save(WindowMemory& memory) {
  if (memory.timeout) g_source_remove(memory.timeout);
  memory.timeout = 0;
  gchar* folder = g_path_get_dirname(memory.path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  const std::string text = format_window_state(memory.state);
  GError* error = nullptr;
  if (!g_file_set_contents(memory.path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    g_warning("the window's size and place cannot be kept: %s", error->message);
    g_error_free(error);
  }
}

void save_soon(WindowMemory& memory) {
  if (memory.timeout) g_source_remove(memory.timeout);
  memory.timeout = g_timeout_add(kSaveDelayMs, +[](gpointer data) -> gboolean {
    auto* m = static_cast<WindowMemory*>(data);
    m->timeout = 0;
    save(*m);
    return G_SOURCE_REMOVE;
  }, &memory);
}

// The size and place of the window as it is when not maximised, so that it comes back there.
// Taken when the window is first shown too: a window that no window manager moves or resizes
// (and that the windowing system so never reconfigures) is kept as it opened.
gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& memory = *static_cast<WindowMemory*>(data);
  if (memory.state.maximized) return FALSE;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_get_size(window, &memory.state.width, &memory.state.height);
  if (can_place_windows(widget)) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    memory.state.x = x;
    memory.state.y = y;
  }
  save_soon(memory);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& memory = *static_cast<WindowMemory*>(data);
  memory.state.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  save_soon(memory);
  return FALSE;
}

void on_zoom(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& memory = *static_cast<WindowMemory*>(data);
  memory.state.zoom = webkit_web_view_get_zoom_level(view);
  save_soon(memory);
}

}  // namespace

void install_window_memory(HostWindow& host) {
  const WindowSettings& settings = host.context.main_window;
  auto* memory = new WindowMemory{&host, state_path(host.context), {}};
  memory->state.width = settings.width;
  memory->state.height = settings.height;
  gchar* text = nullptr;
  gsize size = 0;
  if (g_file_get_contents(memory->path.c_str(), &text, &size, nullptr)) {
    if (auto kept = parse_window_state(std::string_view(text, size), settings.min_width, settings.min_height)) {
      memory->state = *kept;
      gtk_window_set_default_size(host.window, kept->width, kept->height);
      if (kept->x && kept->y) {
        gtk_window_set_position(host.window, GTK_WIN_POS_NONE);
        gtk_window_move(host.window, *kept->x, *kept->y);
      }
      if (kept->maximized) gtk_window_maximize(host.window);
      set_page_zoom(host, kept->zoom);
    }
    g_free(text);
  }
  g_signal_connect(host.window, "configure-event", G_CALLBACK(on_configure), memory);
  g_signal_connect(host.window, "map-event", G_CALLBACK(on_configure), memory);
  g_signal_connect(host.window, "window-state-event", G_CALLBACK(on_window_state), memory);
  g_signal_connect(host.view, "notify::zoom-level", G_CALLBACK(on_zoom), memory);
  g_signal_connect_data(
      host.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { save(*static_cast<WindowMemory*>(data)); }),
      memory, [](gpointer data, GClosure*) { delete static_cast<WindowMemory*>(data); }, GConnectFlags{});
}

}  // namespace talvenor::gtk
