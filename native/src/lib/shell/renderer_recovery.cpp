#include "renderer_recovery.hpp"

#include "application.hpp"
#include "lib/core/restart_budget.hpp"
#include "web_window.hpp"

#include <chrono>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

// A page that dies this often within this time is not reloaded again.
constexpr std::size_t crashes_before_giving_up = 3;
constexpr auto crash_window = std::chrono::minutes(1);

constexpr const char *recovered_notice =
    "The page stopped unexpectedly and was reloaded. Your library and notes are safe.";
constexpr const char *given_up_message =
    "The page stopped unexpectedly three times within a minute, so Tavro has stopped reloading it.\n\n"
    "Your library and notes are safe. Close Tavro and start it again.";

struct Recovery {
  WebWindow *window;
  RestartBudget budget{crashes_before_giving_up, crash_window};
  bool announce_on_load = false; // the next finished load of our page tells the user what happened
};

void show_given_up(WebWindow &window) {
  GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(window.view()));
  GtkWidget *dialog = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_MODAL,
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", given_up_message);
  gtk_window_set_title(GTK_WINDOW(dialog), window.app().context().product_name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void on_terminated(WebKitWebView *view, WebKitWebProcessTerminationReason, gpointer data) {
  auto &recovery = *static_cast<Recovery *>(data);
  if (!recovery.budget.record_crash(RestartBudget::Clock::now())) {
    recovery.announce_on_load = false;
    show_given_up(*recovery.window);
    return;
  }
  recovery.announce_on_load = true;
  // A fresh load of our own page: the page scripts (and the call channel's secret) are renewed as
  // for every main-frame load, and the page restores its state from storage as at start.
  const std::string start = own_origin() + recovery.window->app().context().window.page;
  webkit_web_view_load_uri(view, start.c_str());
}

void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  auto &recovery = *static_cast<Recovery *>(data);
  if (event != WEBKIT_LOAD_FINISHED || !recovery.announce_on_load || !recovery.window->showing_own_page())
    return;
  recovery.announce_on_load = false;
  const std::string script = std::string("console.warn(") + Json(recovered_notice).dump() +
                             "); if (typeof window.notify === 'function') window.notify(" +
                             Json(recovered_notice).dump() + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

void install_renderer_recovery(WebWindow &window) {
  auto *recovery = new Recovery{&window};
  GObject *view = G_OBJECT(window.view());
  g_object_set_data_full(view, "tavro-renderer-recovery", recovery,
                         [](gpointer data) { delete static_cast<Recovery *>(data); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), recovery);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), recovery);
}

} // namespace tavro
