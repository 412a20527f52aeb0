/*
 * Builds a toplevel window around one web view from a window definition and relays what happens to
 * it. Creation wires the page channel first, then the web view, then the window, and starts the
 * first load only after the signal handlers are connected. GTK and WebKit call back with a raw
 * pointer to the object, so its destructor disconnects the handlers before releasing anything.
 * Page requests go out through a hook and are answered by a callback that does not need the window
 * object. Once GTK destroys the window, both widget pointers are null and the object merely
 * remains until its owner frees it.
 */
#include "platform/linux/gtk_app_window.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/linux/own_pages_only.h"
#include "platform/linux/page_channel.h"
#include "platform/linux/web_view_tuning.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// Rounds to the nearest pixel, halves away from zero: 799.6 gives 800 where a plain cast would
// give 799.
int pixels(double logical) {
  return static_cast<int>(std::lround(logical));
}

void apply_geometry(GtkWindow* window, GtkWidget* content,
                    const manifest::WindowDefinition& definition) {
  if (!definition.resizable) {
    // A window the user cannot resize takes the size of its content.
    gtk_widget_set_size_request(content, pixels(definition.width), pixels(definition.height));
    gtk_window_set_resizable(window, FALSE);
  } else {
    gtk_window_set_default_size(window, pixels(definition.width), pixels(definition.height));
  }
  GdkGeometry hints{};
  int mask = 0;
  // One given bound is enough to set the hint, and the other gets a neutral value. A minimum width
  // of 400 alone becomes 400 by 0; a maximum width of 1200 alone becomes 1200 by 32767
  // (G_MAXSHORT).
  if (definition.min_width || definition.min_height) {
    hints.min_width = pixels(definition.min_width.value_or(0));
    hints.min_height = pixels(definition.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (definition.max_width || definition.max_height) {
    hints.max_width = pixels(definition.max_width.value_or(G_MAXSHORT));
    hints.max_height = pixels(definition.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask && definition.resizable) {
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  // Centering wins over a position, and a position counts only when both coordinates are given.
  if (definition.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (definition.x && definition.y) {
    gtk_window_move(window, pixels(*definition.x), pixels(*definition.y));
  }
}

void apply_background(GtkWindow* window, WebKitWebView* webview, const manifest::Color& color) {
  // GdkRGBA channels run from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
  GdkRGBA rgba{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
  webkit_web_view_set_background_color(webview, &rgba);
  char css[128];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u, %u, %u, %.3f); }",
                unsigned{color.r}, unsigned{color.g}, unsigned{color.b}, color.a / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider, so the local one can go.
  g_object_unref(provider);
}

std::string start_uri(const manifest::WindowDefinition& definition) {
  if (auto path = definition.url.app_path()) {
    std::string relative = *path;
    while (!relative.empty() && relative.front() == '/')
      relative.erase(0, 1);
    return kAppOrigin + relative;
  }
  // Dereferenced unchecked: a URL without an application path must be an external one.
  return definition.url.external_url()->text;
}

}  // namespace

std::expected<std::unique_ptr<GtkAppWindow>, std::string> GtkAppWindow::create(
    const manifest::WindowDefinition& definition, WebKitWebContext* web_context,
    WindowHooks hooks) {
  // The handlers below keep self.get() as their data. The object is on the heap, so handing the
  // unique_ptr to the caller leaves that address valid.
  std::unique_ptr<GtkAppWindow> self(new GtkAppWindow(definition.label, std::move(hooks)));

  self->content_manager_ = webkit_user_content_manager_new();
  const std::string channel = channel_script();
  WebKitUserScript* script =
      webkit_user_script_new(channel.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(self->content_manager_, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive unheard. The detail after
  // "::" limits the signal to messages sent to kMessageHandler.
  g_signal_connect(self->content_manager_,
                   (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), self.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          self->content_manager_, kMessageHandler, nullptr)) {
    // Returning here destroys self while window_ is still null; the destructor then only releases
    // the content manager.
    return std::unexpected("the page channel of window " + definition.label +
                           " could not be registered");
  }

  WebKitSettings* settings = webkit_settings_new();
  // Console messages go to standard output, which the shell points at standard error.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  tune_web_view_settings(settings);

  // The web context and the content manager can be set only at construction, hence g_object_new
  // with properties.
  self->webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                "user-content-manager", self->content_manager_,
                                                "settings", settings, nullptr));
  g_object_unref(settings);
  allow_only_own_pages(self->webview_, definition.label);
  g_signal_connect(self->webview_, "load-changed", G_CALLBACK(on_load_changed), self.get());

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = self->window_;
  gtk_window_set_title(window, definition.title.c_str());
  apply_geometry(window, GTK_WIDGET(self->webview_), definition);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_window_set_keep_above(window, definition.always_on_top);
  gtk_window_set_keep_below(window, definition.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
  gtk_window_set_accept_focus(window, definition.focusable);
  gtk_window_set_focus_on_map(window, definition.focus);
  // A window that cannot be resized offers no maximize: GTK gives it equal minimum and maximum
  // sizes, which is what window managers go by.
  if (definition.background_color)
    apply_background(window, self->webview_, *definition.background_color);
  // The container takes over the web view's floating reference, so webview_ is a borrowed pointer
  // that is good only as long as the window.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->webview_));

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());

  webkit_web_view_load_uri(self->webview_, start_uri(definition).c_str());
  // The web view is shown even for a window that starts hidden, because show_impl later shows just
  // the toplevel.
  gtk_widget_show(GTK_WIDGET(self->webview_));
  if (definition.maximized)
    gtk_window_maximize(window);
  if (definition.fullscreen)
    gtk_window_fullscreen(window);
  if (definition.visible) {
    // Presenting shows the window and also asks for the focus; a plain show does not make that
    // request.
    if (definition.focus) {
      gtk_window_present(window);
    } else {
      gtk_widget_show(GTK_WIDGET(window));
    }
  }
  return self;
}

GtkAppWindow::~GtkAppWindow() {
  if (window_) {
    // Disconnecting first keeps gtk_widget_destroy from calling on_destroy, so deleting the object
    // sends neither kDestroyed nor the on_destroyed hook.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(webview_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_manager_) {
    g_signal_handlers_disconnect_by_data(content_manager_, this);
    g_object_unref(content_manager_);
  }
}

// This and the other window operations below use window_ unchecked, so they may run only while
// destroyed() is false.
std::expected<void, std::string> GtkAppWindow::hide_impl() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

std::expected<void, std::string> GtkAppWindow::show_impl() {
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

std::expected<void, std::string> GtkAppWindow::unminimize_impl() {
  gtk_window_deiconify(window_);
  return {};
}

std::expected<void, std::string> GtkAppWindow::set_focus_impl() {
  // Presenting also shows a hidden window and restores an iconified one.
  gtk_window_present(window_);
  return {};
}

std::expected<bool, std::string> GtkAppWindow::is_visible_impl() {
  // An iconified window keeps its GTK visibility, which is what counts here.
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

// Does nothing once the window is destroyed. No callback is passed, so neither the script's result
// nor an exception in it is reported.
void GtkAppWindow::evaluate_script(const std::string& script) {
  if (!webview_)
    return;
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

Content GtkAppWindow::current_content() const {
  const char* uri = webview_ ? webkit_web_view_get_uri(webview_) : nullptr;
  std::string text = uri ? uri : "";
  if (text.starts_with(std::string(kAppScheme) + ":"))
    return LocalContent{};
  return RemoteContent{text};
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  // TRUE stops the close. FALSE lets GTK go on to destroy the window, which leads to on_destroy.
  return self->deliver(WindowEvent::Kind::kCloseRequested).prevent_close ? TRUE : FALSE;
}

gboolean GtkAppWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkAppWindow*>(data)->deliver(WindowEvent::Kind::kFocused);
  // FALSE lets GTK's own focus handling run as well.
  return FALSE;
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  // Cleared before anyone is told, so that handlers of the event already see destroyed() as true
  // and has_webview() as false.
  self->window_ = nullptr;
  self->webview_ = nullptr;
  self->deliver(WindowEvent::Kind::kDestroyed);
  if (self->hooks_.on_destroyed)
    self->hooks_.on_destroyed(self->label_);
}

void GtkAppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED && self->hooks_.on_page_load) {
    self->hooks_.on_page_load(self->label_);
  }
}

gboolean GtkAppWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  JSCContext* context = jsc_value_get_context(message);
  auto request = read_page_message(message);
  if (!request) {
    answer_page_message(reply, context, std::unexpected(request.error()));
    return TRUE;
  }
  // Both labels come from the window itself, which has a single web view and uses one name for the
  // two.
  request->window_label = self->label_;
  request->webview_label = self->label_;
  // Taken when the message arrives, so a page change while the answer is pending does not alter
  // where the request came from.
  request->content = self->current_content();

  // The answer may come after this handler has returned (a dialog), so keep both alive.
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool answered = false;
    // Runs when the last copy of the reply callback is gone. If none was called, the page gets an
    // error instead of waiting forever.
    ~Pending() {
      if (!answered)
        answer_page_message(reply, context, std::unexpected("the request was dropped"));
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  // std::function needs a copyable callable, so the copies share one Pending and with it one
  // answered flag; a second answer is ignored.
  std::shared_ptr<Pending> pending(
      new Pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))});
  self->hooks_.on_request(std::move(*request), [pending](CommandReply answer) {
    if (pending->answered)
      return;
    pending->answered = true;
    answer_page_message(pending->reply, pending->context, answer);
  });
  // TRUE tells WebKit that the message is handled and that the reply may come later.
  return TRUE;
}

}  // namespace zefu_screenshot::platform::linux_x11
