/*
 * Holds back the window's delete-event while changes wait and shows a modal question instead; the
 * dialog's response handler then either leaves the window or destroys it. A small guard object,
 * shared by both handlers and owned by the delete-event connection, remembers whether the question
 * is showing and whether the user chose to close.
 */
#include "close_guard.hpp"

#include "lib/core/waiting_writes.hpp"

#include <gtk/gtk.h>
#include <string>

namespace tavro {
namespace {

// Changes listed in the question before the rest is summed up.
constexpr std::size_t listed_changes = 8;

struct CloseGuard {
  const WaitingWrites *waiting;
  bool asking = false;
  bool close_anyway = false;
};

// With 10 changes the first 8 are listed and followed by "… and 2 more"; with exactly 8 there is
// no such line.
std::string question_text(const std::vector<std::string> &changes) {
  std::string text = "The disk refused them (it may be full). They are kept while Tavro stays open and are "
                     "saved as soon as there is room:\n";
  for (std::size_t i = 0; i < changes.size() && i < listed_changes; ++i)
    text += "\n• " + changes[i];
  if (changes.size() > listed_changes)
    text += "\n… and " + std::to_string(changes.size() - listed_changes) + " more";
  text += "\n\nClose anyway? These changes will be lost.";
  return text;
}

void answered(GtkDialog *dialog, int response, gpointer data) {
  auto &guard = *static_cast<CloseGuard *>(data);
  // Read before the dialog is destroyed, since the link to its parent goes with it.
  GtkWindow *window = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  guard.asking = false;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // A response other than the accept button's, dismissing the dialog included, keeps the window.
  if (response != GTK_RESPONSE_ACCEPT || !window)
    return;
  guard.close_anyway = true;
  gtk_widget_destroy(GTK_WIDGET(window));
}

// Returning TRUE stops the close; FALSE lets GTK go on and destroy the window.
gboolean closing(GtkWidget *window, GdkEvent *, gpointer data) {
  auto &guard = *static_cast<CloseGuard *>(data);
  if (guard.close_anyway)
    return FALSE;
  if (guard.asking)
    return TRUE; // the question is on screen already
  const std::vector<std::string> changes = guard.waiting->list();
  if (changes.empty())
    return FALSE;
  guard.asking = true;
  GtkWidget *dialog = gtk_message_dialog_new(GTK_WINDOW(window),
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             "Save failed: some changes are not on the disk yet");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question_text(changes).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Save failed");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Keep Tavro open", GTK_RESPONSE_CANCEL, "_Close anyway",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Enter keeps the window: losing the changes takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(answered), &guard);
  // Shown without blocking: the handler returns at once and the answer arrives later through the
  // response signal.
  gtk_widget_show(dialog);
  return TRUE;
}

} // namespace

void install_close_guard(GtkWidget *window, const WaitingWrites &waiting) {
  g_signal_connect_data(window, "delete-event", G_CALLBACK(closing), new CloseGuard{&waiting},
                        +[](gpointer data, GClosure *) { delete static_cast<CloseGuard *>(data); },
                        GConnectFlags{});
}

} // namespace tavro
