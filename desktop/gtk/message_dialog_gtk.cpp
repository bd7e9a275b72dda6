/*
 * Builds a GTK message dialog, shows it without waiting and passes the user's choice to a
 * callback. The callback travels in a PendingAnswer owned by the signal connection, so it outlives
 * show_message_dialog_gtk() and is freed with the handler.
 */
#include "message_dialog_gtk.h"

#include <gtk/gtk.h>

#include <utility>

namespace desktop::gtk {

namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::info:
      return GTK_MESSAGE_INFO;
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
  }
  // Reached only by a value outside the enumeration.
  return GTK_MESSAGE_INFO;
}

struct PendingAnswer {
  std::function<void(bool)> answered;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  // Escape and closing the window arrive as GTK_RESPONSE_DELETE_EVENT, the other button as
  // GTK_RESPONSE_CANCEL: all of them are a no.
  if (auto answered = std::exchange(pending->answered, nullptr)) answered(response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void show_message_dialog_gtk(const MessageDialogSpec& desc, std::function<void(bool)> answered) {
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, message_type(desc.kind),
                                             GTK_BUTTONS_NONE, "%s", desc.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), desc.title.c_str());

  // GTK lays the buttons out in the order they are added.
  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), desc.ok_label.c_str(), GTK_RESPONSE_OK);
  // Without a cancel label the dialog has the OK button alone.
  if (desc.cancel_label) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), desc.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
  }
  // Enter then answers yes.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_widget_grab_focus(ok);

  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response),
                        new PendingAnswer{std::move(answered)},
                        [](gpointer data, GClosure*) { delete static_cast<PendingAnswer*>(data); },
                        GConnectFlags{});
  gtk_widget_show_all(dialog);
}

}  // namespace desktop::gtk
