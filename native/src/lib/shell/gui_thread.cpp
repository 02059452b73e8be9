/*
 * Moves a callable to the heap and has GLib run it once on the default main context; on the thread
 * that owns that context it runs inside the call.
 */
#include "gui_thread.hpp"

#include <glib.h>
#include <memory>

namespace tavro {

void post_to_gui(std::function<void()> task) {
  auto *heap_task = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()> *>(data))();
        return G_SOURCE_REMOVE;
      },
      heap_task, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}

} // namespace tavro
