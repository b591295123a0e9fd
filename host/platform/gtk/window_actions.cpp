/*
 * Window commands the page bridge calls: closing, toggling fullscreen from the window's present
 * state, and zoom, where step_page_zoom applies the level zoom_level_after derives from the
 * current one and returns it for the reply.
 */
#include "host_parts.h"

namespace talvenor::gtk {

void close_window(HostWindow& host) {
  // As the window's own close button does: the usual delete and destroy follow.
  gtk_window_close(host.window);
}

void toggle_fullscreen(HostWindow& host) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(host.window));
  // Before the window is realised there is no GdkWindow, so it counts as not fullscreen and the
  // call enters fullscreen.
  const bool fullscreen = window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
  if (fullscreen) gtk_window_unfullscreen(host.window);
  else gtk_window_fullscreen(host.window);
}

double page_zoom(const HostWindow& host) {
  return webkit_web_view_get_zoom_level(host.view);
}

void set_page_zoom(HostWindow& host, double level) {
  webkit_web_view_set_zoom_level(host.view, level);
}

double step_page_zoom(HostWindow& host, ZoomStep step) {
  const double level = zoom_level_after(page_zoom(host), step);
  set_page_zoom(host, level);
  return level;
}

}  // namespace talvenor::gtk
