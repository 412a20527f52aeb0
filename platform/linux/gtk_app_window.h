#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manifest/window_definition.h"
#include "platform/commands.h"
#include "platform/window.h"

namespace zefu_screenshot::platform::linux_x11 {

// The URI scheme under which the shell serves the application's own files.
inline constexpr const char* kAppScheme = "zefu";
inline constexpr const char* kAppOrigin = "zefu://localhost/";

// What a window hands to the shell: requests from its page and the start of a new page load.
struct WindowHooks {
  // The page's request; `reply` must be called exactly once, possibly later.
  std::function<void(CommandRequest, std::function<void(CommandReply)> reply)> on_request;
  std::function<void(const std::string& label)> on_page_load;
  std::function<void(const std::string& label)> on_destroyed;
};

// A toplevel GtkWindow holding one WebKitWebView, created from a window definition.
class GtkAppWindow : public Window {
 public:
  static std::expected<std::unique_ptr<GtkAppWindow>, std::string> create(
      const manifest::WindowDefinition& definition, WebKitWebContext* web_context,
      WindowHooks hooks);
  ~GtkAppWindow() override;

  const std::string& label() const override { return label_; }
  bool has_webview() const override { return webview_ != nullptr; }

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }
  void evaluate_script(const std::string& script);

 protected:
  bool destroyed() const override { return window_ == nullptr; }
  std::expected<void, std::string> hide_impl() override;
  std::expected<void, std::string> show_impl() override;
  std::expected<void, std::string> unminimize_impl() override;
  std::expected<void, std::string> set_focus_impl() override;
  std::expected<bool, std::string> is_visible_impl() override;

 private:
  GtkAppWindow(std::string label, WindowHooks hooks)
      : label_(std::move(label)), hooks_(std::move(hooks)) {}
  Content current_content() const;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data);

  std::string label_;
  WindowHooks hooks_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
};

}  // namespace zefu_screenshot::platform::linux_x11
