#include "drag_and_drop.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

struct DragState {
  WebWindow *window;
  bool inside = false;
};

void emit(DragState &state, const char *type, Json paths = Json::array()) {
  state.window->app().emit_event(drag_drop_event, Json{{"type", type}, {"paths", std::move(paths)}});
}

gboolean on_motion(GtkWidget *, GdkDragContext *context, gint, gint, guint time, gpointer data) {
  auto &state = *static_cast<DragState *>(data);
  emit(state, state.inside ? "over" : "enter");
  state.inside = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget *widget, GdkDragContext *, guint, gpointer data) {
  auto &state = *static_cast<DragState *>(data);
  state.inside = false;
  emit(state, "leave");
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget *widget, GdkDragContext *context, gint, gint, guint time, gpointer) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_data_received(GtkWidget *widget, GdkDragContext *context, gint, gint, GtkSelectionData *selection,
                      guint, guint time, gpointer data) {
  auto &state = *static_cast<DragState *>(data);
  state.inside = false;
  Json paths = Json::array();
  if (gchar **uris = gtk_selection_data_get_uris(selection)) {
    for (gchar **uri = uris; *uri; ++uri) {
      GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
      if (path) {
        state.window->app().file_scope().allow_chosen(path.get());
        paths.push_back(std::string(path.get()));
      }
    }
    g_strfreev(uris);
  }
  emit(state, "drop", std::move(paths));
  gtk_drag_finish(context, TRUE, FALSE, time);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
}

} // namespace

void install_drag_and_drop(WebWindow &window) {
  auto *state = new DragState{&window};
  GtkWidget *view = GTK_WIDGET(window.view());
  g_object_set_data_full(G_OBJECT(view), "tavro-drag-state", state,
                         [](gpointer data) { delete static_cast<DragState *>(data); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
}

} // namespace tavro
