// The dialog service: the native open and save dialogs and message boxes, all asynchronous.
#include "application.hpp"
#include "gobject_ptr.hpp"
#include "lib/core/file_filters.hpp"
#include "lib/core/service_requests.hpp"
#include "services.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>

namespace tavro {
namespace {

// Gives null when there is no window, no view or no GtkWindow above the view; the dialogs then
// open without a parent.
GtkWindow *parent_window(Application &app) {
  if (!app.window() || !app.window()->view())
    return nullptr;
  GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(app.window()->view()));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Each filter becomes one choice in the dialog; its patterns are alternatives, so matching a
// single one is enough.
void add_filters(GtkFileChooser *chooser, const std::vector<DialogFilter> &filters) {
  for (const DialogFilter &filter : filters) {
    GtkFileFilter *file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const std::string &extension : filter.extensions)
      gtk_file_filter_add_pattern(file_filter, case_insensitive_glob(extension).c_str());
    gtk_file_chooser_add_filter(chooser, file_filter); // takes the floating reference
  }
}

// State of one open chooser, allocated by show_chooser and deleted by on_chooser_response. It
// holds the dialog's reference, since GTK does not keep a native chooser alive as it does a
// toplevel widget.
struct ChooserCall {
  GObjectPtr<GtkFileChooserNative> dialog;
  CommandReply reply;
  bool multiple = false;
  bool folders = false;       // a folder dialog: the picked folders become readable, with what they hold
  FileScope *scope = nullptr; // what the user picks becomes readable by the page
};

// Takes the call back from the signal, so the chooser is released on return. Accepting gives an
// array when `multiple` is set, otherwise the first path; any other response, such as cancel,
// gives null. With /a and /b picked, a multiple dialog answers ["/a","/b"]; with /a picked, a
// single one answers "/a".
void on_chooser_response(GtkNativeDialog *dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall *>(data));
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList *files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList *item = files; item; item = item->next) {
      // The path is copied and access to it granted before the string is freed, and before the
      // reply tells the page about it.
      paths.push_back(std::string(static_cast<char *>(item->data)));
      if (call->scope && call->folders)
        call->scope->allow_chosen_folder(static_cast<char *>(item->data));
      else if (call->scope)
        call->scope->allow_chosen_file(static_cast<char *>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    if (call->multiple)
      answer = std::move(paths);
    else if (!paths.empty())
      answer = paths[0];
  }
  call->reply(CommandValue(std::move(answer)));
}

void show_chooser(Application &app, const DialogRequest &request, CommandReply reply) {
  const bool save = request.kind == DialogRequest::Kind::save;
  const GtkFileChooserAction action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  const std::string title = !request.title.empty() ? request.title : save ? "Save" : "Open";
  auto *chooser_call = new ChooserCall{
      adopt(gtk_file_chooser_native_new(title.c_str(), parent_window(app), action, nullptr, nullptr)),
      std::move(reply), request.multiple, request.directory, &app.file_scope()};
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(chooser_call->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, chooser_call->multiple);
  if (save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const std::string &start = request.default_path; !start.empty()) {
    if (save)
      gtk_file_chooser_set_current_name(chooser, GCharPtr(g_path_get_basename(start.c_str())).get());
    else
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
  }
  add_filters(chooser, request.filters);
  // From here the response handler owns `chooser_call`; nothing in this function may delete it.
  g_signal_connect(chooser_call->dialog.get(), "response", G_CALLBACK(on_chooser_response), chooser_call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_call->dialog.get()));
}

// Answers true for the OK button; Cancel or closing the box gives false. Without a title the
// product name is shown.
void show_message(Application &app, const DialogRequest &request, CommandReply reply) {
  // The text goes through "%s", so a percent sign in it is shown as written.
  GtkWidget *dialog = gtk_message_dialog_new(
      parent_window(app), GTK_DIALOG_MODAL, request.asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      request.asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog),
                       (!request.title.empty() ? request.title : app.context().product_name).c_str());
  // The signal carries a single pointer, so the reply moves to the heap until the response handler
  // takes it.
  auto *held = new CommandReply(std::move(reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *dialog, gint response, gpointer data) {
                     std::unique_ptr<CommandReply> reply(static_cast<CommandReply *>(data));
                     (*reply)(CommandValue(Json(response == GTK_RESPONSE_OK)));
                     // A message dialog stays on screen after its response until it is destroyed.
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }),
                   held);
  gtk_widget_show(dialog);
}

// Turns a service call into a message box or a chooser. The call returns while the dialog is still
// open, and the reply follows from its response handler.
class DialogBridge : public BridgeService {
public:
  std::string_view name() const override { return "dialog"; }

  void call(Application &app, ServiceCall call) override {
    // Every option is read and checked before any dialog exists: a bad one answers the call.
    auto request = read_dialog_request(call.operation, call.args);
    if (!request)
      return call.reply(fail(request.error()));
    if (request.value().kind == DialogRequest::Kind::message)
      show_message(app, request.value(), std::move(call.reply));
    else
      show_chooser(app, request.value(), std::move(call.reply));
  }
};

} // namespace

std::unique_ptr<BridgeService> make_dialog_service() {
  return std::make_unique<DialogBridge>();
}

} // namespace tavro
