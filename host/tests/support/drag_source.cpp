// A program of another kind dragging files onto the application's window, for the journeys in
// the real window: a small GTK window offering file addresses (text/uri-list) as a drag source,
// and the X server's test extension moving the pointer as a user would (press on the source,
// move over the target, wait there, release). The drag runs through the X drag-and-drop
// protocol like one from a file manager. Never installed.
//
//   talvenor-drag-source X Y URI…     drags URI… from the top-left corner to (X, Y) on screen
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <vector>

namespace {

struct Drag {
  std::vector<char*> uris;  // ends with nullptr
  int to_x = 0;
  int to_y = 0;
  int tick = 0;
  Display* display = nullptr;
};

constexpr int kFromX = 50, kFromY = 50;
// Ticks of 30 ms: wait for the source window, press, move, hover, release, let the drop finish.
constexpr int kStart = 50, kPress = kStart + 1, kMoved = kPress + 40, kRelease = kMoved + 20, kEnd = kRelease + 30;

gboolean step(gpointer data) {
  auto* drag = static_cast<Drag*>(data);
  const int tick = drag->tick++;
  if (tick == kStart) {
    XTestFakeMotionEvent(drag->display, -1, kFromX, kFromY, 0);
  } else if (tick == kPress) {
    XTestFakeButtonEvent(drag->display, 1, True, 0);
  } else if (tick > kPress && tick <= kMoved) {
    const int done = tick - kPress, steps = kMoved - kPress;
    XTestFakeMotionEvent(drag->display, -1, kFromX + (drag->to_x - kFromX) * done / steps,
                         kFromY + (drag->to_y - kFromY) * done / steps, 0);
  } else if (tick > kMoved && tick < kRelease) {
    XTestFakeMotionEvent(drag->display, -1, drag->to_x + tick % 2, drag->to_y, 0);  // hovering
  } else if (tick == kRelease) {
    XTestFakeButtonEvent(drag->display, 1, False, 0);
  } else if (tick == kEnd) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  XFlush(drag->display);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv) || argc < 4) return 2;
  Drag drag;
  drag.to_x = std::atoi(argv[1]);
  drag.to_y = std::atoi(argv[2]);
  drag.uris.assign(argv + 3, argv + argc);
  drag.uris.push_back(nullptr);
  drag.display = gdk_x11_display_get_xdisplay(gdk_display_get_default());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 150, 150);
  GtkWidget* source = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), source);
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(source);
  g_signal_connect(source, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uris) {
                     gtk_selection_data_set_uris(data, static_cast<gchar**>(uris));
                   }),
                   drag.uris.data());
  gtk_widget_show_all(window);
  g_timeout_add(30, step, &drag);
  gtk_main();
  return 0;
}
