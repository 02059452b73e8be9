// The dialog service: the native open and save dialogs and message boxes, all asynchronous.
#include "application.hpp"
#include "gobject_ptr.hpp"
#include "lib/core/file_filters.hpp"
#include "services.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>

namespace tavro {
namespace {

GtkWindow *parent_window(Application &app) {
  if (!app.window() || !app.window()->view())
    return nullptr;
  GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(app.window()->view()));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void add_filters(GtkFileChooser *chooser, const Json &filters) {
  if (!filters.is_array())
    return;
  for (const Json &filter : filters) {
    if (!filter.is_object())
      continue;
    GtkFileFilter *file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.value("name", "Files").c_str());
    if (const auto extensions = filter.find("extensions");
        extensions != filter.end() && extensions->is_array()) {
      for (const Json &extension : *extensions)
        if (extension.is_string())
          gtk_file_filter_add_pattern(file_filter,
                                      case_insensitive_glob(extension.get<std::string>()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, file_filter); // takes the floating reference
  }
}

struct ChooserCall {
  GObjectPtr<GtkFileChooserNative> dialog;
  CommandReply reply;
  bool multiple = false;
  FileScope *scope = nullptr; // what the user picks becomes readable by the page
};

void on_chooser_response(GtkNativeDialog *dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall *>(data));
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList *files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList *item = files; item; item = item->next) {
      paths.push_back(std::string(static_cast<char *>(item->data)));
      if (call->scope)
        call->scope->allow_chosen(static_cast<char *>(item->data));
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

void show_chooser(Application &app, ServiceCall call, bool save) {
  const Json &args = call.args;
  const bool directory = args.value("directory", false);
  const GtkFileChooserAction action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  const std::string title = args.value("title", save ? "Save" : "Open");
  auto *chooser_call = new ChooserCall{
      adopt(gtk_file_chooser_native_new(title.c_str(), parent_window(app), action, nullptr, nullptr)),
      std::move(call.reply), !save && args.value("multiple", false), &app.file_scope()};
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(chooser_call->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, chooser_call->multiple);
  if (save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const std::string start = args.value("defaultPath", ""); !start.empty()) {
    if (save)
      gtk_file_chooser_set_current_name(chooser, GCharPtr(g_path_get_basename(start.c_str())).get());
    else
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
  }
  add_filters(chooser, args.contains("filters") ? args["filters"] : Json());
  g_signal_connect(chooser_call->dialog.get(), "response", G_CALLBACK(on_chooser_response), chooser_call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_call->dialog.get()));
}

void show_message(Application &app, ServiceCall call) {
  const std::string message = call.args.value("message", "");
  const bool asks = call.args.value("buttons", "ok") == "ok-cancel";
  GtkWidget *dialog = gtk_message_dialog_new(
      parent_window(app), GTK_DIALOG_MODAL, asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), call.args.value("title", app.context().product_name).c_str());
  auto *reply = new CommandReply(std::move(call.reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *dialog, gint response, gpointer data) {
                     std::unique_ptr<CommandReply> reply(static_cast<CommandReply *>(data));
                     (*reply)(CommandValue(Json(response == GTK_RESPONSE_OK)));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }),
                   reply);
  gtk_widget_show(dialog);
}

class DialogBridge : public BridgeService {
public:
  std::string_view name() const override { return "dialog"; }

  void call(Application &app, ServiceCall call) override {
    if (call.operation == "open")
      return show_chooser(app, std::move(call), false);
    if (call.operation == "save")
      return show_chooser(app, std::move(call), true);
    if (call.operation == "message")
      return show_message(app, std::move(call));
    call.reply(fail("unsupported dialog operation " + call.operation));
  }
};

} // namespace

std::unique_ptr<BridgeService> make_dialog_service() {
  return std::make_unique<DialogBridge>();
}

} // namespace tavro
