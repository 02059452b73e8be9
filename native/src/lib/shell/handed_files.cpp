#include "handed_files.hpp"

#include "application.hpp"
#include "lib/core/launch_file.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tavro {

void receive_handed_file(Application &app, const std::string &path) {
  if (WebWindow *window = app.window(); window && window->view()) {
    GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(window->view()));
    if (GTK_IS_WINDOW(top))
      gtk_window_present(GTK_WINDOW(top));
  }
  if (path.empty())
    return;
  if (app.state<PendingOpen>().hand_over(path))
    return; // admitted when the page takes it
  // The user named this file when starting the program again: the page may read it.
  app.file_scope().allow_chosen_file(path);
  app.emit_event(handed_file_event, Json{{"path", path}});
}

} // namespace tavro
