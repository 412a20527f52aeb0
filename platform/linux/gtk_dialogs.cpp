/*
 * Shows a folder chooser and a message box without blocking: each call returns once the dialog is
 * on screen, and the result reaches the caller's callback from the main loop. A shared helper owns
 * the callback, passes it the response and then destroys the dialog. A parent that cannot own a
 * dialog is reported through the same callback, before the call returns.
 */
#include "platform/linux/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/linux/gtk_app_window.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// Null both for a Window of another kind and for a GtkAppWindow that GTK has already destroyed.
GtkWindow* gtk_parent(Window& parent) {
  auto* window = dynamic_cast<GtkAppWindow*>(&parent);
  return window ? window->gtk_window() : nullptr;
}

// Takes ownership of `done`. If the dialog goes away without a response, for example along with
// its parent, the callback is freed without being called.
template <class Done>
void on_response(GtkDialog* dialog, Done* done, void (*answer)(GtkDialog*, gint, Done&)) {
  struct Closure {
    std::unique_ptr<Done> done;
    void (*answer)(GtkDialog*, gint, Done&);
  };
  auto* closure = new Closure{std::unique_ptr<Done>(done), answer};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* closure = static_cast<Closure*>(data);
        // Answer once, even if the dialog sends further responses while it goes away.
        if (closure->done) {
          auto done = std::move(closure->done);
          // The dialog must still exist here, since the folder answer reads its selection.
          closure->answer(dialog, response, *done);
        }
        // GObject keeps the closure alive until this handler returns, although destroying the
        // dialog disconnects it.
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      closure, +[](gpointer data, GClosure*) { delete static_cast<Closure*>(data); },
      G_CONNECT_DEFAULT);
}

}  // namespace

void GtkDialogs::pick_folder(Window& parent, std::function<void(FolderResult)> done) {
  GtkWindow* owner = gtk_parent(parent);
  if (!owner)
    return done(std::unexpected("window " + parent.label() + " cannot own a dialog"));
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "选择文件夹", owner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消", GTK_RESPONSE_CANCEL,
      "选择", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // GTK would open on its recent files, a list in which no folder can be chosen.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
  using Done = std::function<void(FolderResult)>;
  on_response<Done>(GTK_DIALOG(dialog), new Done(std::move(done)),
                    [](GtkDialog* dialog, gint response, Done& done) {
                      // Cancelling or closing the dialog is not an error: it gives an empty
                      // optional.
                      if (response != GTK_RESPONSE_ACCEPT)
                        return done(std::optional<std::string>());
                      // GTK hands over an allocated string, or null if the selection has no local
                      // path, which counts as no choice.
                      char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                      if (!folder)
                        return done(std::optional<std::string>());
                      std::string path = folder;
                      g_free(folder);
                      done(std::optional<std::string>(std::move(path)));
                    });
  gtk_widget_show(dialog);
}

void GtkDialogs::message(Window& parent, std::string_view text,
                         std::function<void(MessageResult)> done) {
  GtkWindow* owner = gtk_parent(parent);
  if (!owner)
    return done(std::unexpected("window " + parent.label() + " cannot own a dialog"));
  // A string_view need not end in a null byte, which "%s" requires. Passing the text as an
  // argument also keeps a "%" in it literal.
  std::string body(text);
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", body.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(dialog), title_.c_str());
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  using Done = std::function<void(MessageResult)>;
  // The response is ignored, so closing the box counts the same as pressing its button.
  on_response<Done>(GTK_DIALOG(dialog), new Done(std::move(done)),
                    [](GtkDialog*, gint, Done& done) { done({}); });
  gtk_widget_show(dialog);
}

}  // namespace zefu_screenshot::platform::linux_x11
