#include "drag_and_drop.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

// Only file drags from outside the program are ours: a drag that starts inside the page (a book card
// onto a folder section) has the view as its source and stays WebKit's, which turns it into the
// page's own dragover and drop.
struct DragState {
  WebWindow *window;
  bool inside = false;        // a file drag of ours is over the view
  bool awaiting_data = false; // its drop asked for the dragged paths
};

GdkAtom uri_list_target() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool carries_outside_files(GdkDragContext *context) {
  if (gtk_drag_get_source_widget(context))
    return false; // started in one of our own widgets
  for (GList *target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_target())
      return true;
  return false;
}

void emit(DragState &state, const char *type, Json paths = Json::array()) {
  state.window->app().emit_event(drag_drop_event, Json{{"type", type}, {"paths", std::move(paths)}});
}

gboolean on_motion(GtkWidget *, GdkDragContext *context, gint, gint, guint time, gpointer data) {
  auto &state = *static_cast<DragState *>(data);
  if (!carries_outside_files(context))
    return FALSE;
  emit(state, state.inside ? "over" : "enter");
  state.inside = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget *widget, GdkDragContext *, guint, gpointer data) {
  auto &state = *static_cast<DragState *>(data);
  // A leave comes before every drop as well; only a drag we took over is ours to end.
  if (!state.inside)
    return;
  state.inside = false;
  emit(state, "leave");
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget *widget, GdkDragContext *context, gint, gint, guint time, gpointer data) {
  auto &state = *static_cast<DragState *>(data);
  if (!carries_outside_files(context))
    return FALSE;
  state.awaiting_data = true;
  gtk_drag_get_data(widget, context, uri_list_target(), time);
  return TRUE;
}

void on_data_received(GtkWidget *widget, GdkDragContext *context, gint, gint, GtkSelectionData *selection,
                      guint, guint time, gpointer data) {
  auto &state = *static_cast<DragState *>(data);
  if (!state.awaiting_data)
    return;
  state.awaiting_data = false;
  state.inside = false;
  Json paths = Json::array();
  if (gchar **uris = gtk_selection_data_get_uris(selection)) {
    for (gchar **uri = uris; *uri; ++uri) {
      GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
      if (path) {
        // A drop admits the files it carries; a dropped folder admits nothing below it.
        state.window->app().file_scope().allow_chosen_file(path.get());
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
