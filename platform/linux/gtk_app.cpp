/*
 * Starts GTK, assembles the application and runs it until an exit is requested. The builder
 * prepares the process, then constructs a GtkApp, which sets up the web context, the bridge and
 * the services in that order. The main loop then calls start, which creates the windows and runs
 * the setup step. Page requests travel from a window's hooks to the bridge, and events come back
 * from it as scripts to run in the windows.
 */
#include "platform/linux/gtk_app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/fatal.h"
#include "platform/command_access.h"
#include "platform/linux/app_scheme.h"
#include "platform/linux/web_view_tuning.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

void set_default_icon(const manifest::IconImage& icon) {
  auto pixels = icon.pixels();
  // A 32x32 icon needs 32 × 32 × 4 = 4096 bytes; one with fewer is skipped and GTK's default
  // stays. Starting with std::size_t keeps the product from being computed in a narrower type.
  if (icon.width == 0 || icon.height == 0 ||
      pixels.size() < std::size_t{icon.width} * icon.height * 4) {
    return;
  }
  // g_bytes_new copies the pixels, and GTK takes its own reference to the pixbuf, so both
  // references made here are dropped below.
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

}  // namespace

int GtkAppBuilder::run(manifest::AppContext&& context) {
  // The web view writes the page's console to standard output; the program has no other use
  // for it, and console lines ("Failed to invoke …") belong with the rest on standard error.
  std::fflush(stdout);
  // The flush has to come first, or text still buffered for the old output would end up on
  // standard error.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  // Without argv GTK has no program name for the window class and the accessibility tree.
  if (!g_get_prgname())
    g_set_prgname(program_invocation_short_name);
  tune_toolkit_before_start();
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("the application shell could not start: cannot open the X display");
  }
  // Moves the installed parts and the context into the application, so one run uses the builder
  // up.
  GtkApp app(state_, std::move(installed_), std::move(context), open_services_);
  return app.run();
}

GtkApp::GtkApp(StateRegistry& state, Installed installed, manifest::AppContext&& context,
               const ServiceOpener& open_services)
    : state_(state), installed_(std::move(installed)), context_(std::move(context)) {
  product_name_ = context_.configuration.product_name.value_or(context_.configuration.identifier);
  if (context_.window_icon)
    set_default_icon(*context_.window_icon);

  web_context_ = webkit_web_context_new();
  // Set up before the scheme that reads from it is registered. The source belongs to context_,
  // which is destroyed only after the destructor has released the web context.
  context_.asset_source->setup();
  register_app_scheme(web_context_, *context_.asset_source);

  // The access check keeps a reference into context_, which is declared before bridge_ and
  // therefore outlives it.
  bridge_ = std::make_unique<Bridge>(*this, authority_access(context_.command_authority),
                                     installed_.invoke, installed_.dialog);
  ServiceRequest request{.product_name = product_name_,
                         .desktop_entry = context_.configuration.identifier,
                         .icon = default_window_icon(),
                         .notification = installed_.notification,
                         .on_hotkey = {}};
  if (installed_.global_shortcut) {
    // Reads installed_ through this at each event; services_ is declared later than installed_ and
    // so is destroyed first.
    request.on_hotkey = [this](const HotkeyEvent& event) {
      (*installed_.global_shortcut)(*this, event);
    };
  }
  services_ = open_services(request);
}

GtkApp::~GtkApp() {
  // The windows' pages may still reach the services while they go; the notifier goes last, so
  // that notifications asked for just before the exit still reach the daemon.
  windows_.clear();
  services_.tray.reset();
  services_.hotkeys.reset();
  services_.screen_capture.reset();
  services_.notifier.reset();
  if (web_context_)
    g_object_unref(web_context_);
}

int GtkApp::run() {
  // Creating the windows from inside the loop lets the setup step ask for an exit: loop_running_
  // is already true, so gtk_main_quit is reached.
  g_idle_add_full(G_PRIORITY_HIGH, start, this, nullptr);
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  return exit_code_;
}

gboolean GtkApp::start(gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  self->create_windows();
  if (self->installed_.setup) {
    if (auto done = self->installed_.setup(*self); !done) {
      fatal("the setup step failed: " + done.error());
    }
  }
  // Runs once; keeping the source would create the windows again.
  return G_SOURCE_REMOVE;
}

void GtkApp::create_windows() {
  for (const manifest::WindowDefinition& definition : context_.configuration.app.windows) {
    if (!definition.create)
      continue;
    // The hooks capture this and use bridge_, so the windows must go before the bridge; the
    // destructor clears them first.
    WindowHooks hooks{
        .on_request =
            [this](const CommandRequest& request, std::function<void(CommandReply)> reply) {
              bridge_->handle(request, std::move(reply));
            },
        .on_page_load = [this](const std::string& label) { bridge_->forget_webview(label); },
        .on_destroyed =
            [this](const std::string& label) {
              bridge_->forget_webview(label);
              bool any_left = false;
              for (const auto& window : windows_)
                any_left |= window->has_webview();
              // Destroyed windows are not erased from windows_, so its size says nothing; the
              // program ends with code 0 once no entry has a web view.
              if (!any_left)
                exit(0);
            },
    };
    auto window = GtkAppWindow::create(definition, web_context_, std::move(hooks));
    if (!window)
      fatal("window " + definition.label + " could not be created: " + window.error());
    windows_.push_back(std::move(*window));
  }
}

GtkAppWindow* GtkApp::find_window(std::string_view label) {
  for (const auto& window : windows_) {
    // An entry whose GTK window is gone still sits in windows_ and is treated as absent.
    if (window->label() == label && window->gtk_window())
      return window.get();
  }
  return nullptr;
}

Window* GtkApp::window(std::string_view label) {
  return find_window(label);
}

std::optional<ImageView> GtkApp::default_window_icon() {
  if (!context_.window_icon)
    return std::nullopt;
  const manifest::IconImage& icon = *context_.window_icon;
  return ImageView{icon.width, icon.height, PixelLayout::kRgba, icon.pixels()};
}

std::expected<void, std::string> GtkApp::emit_impl(std::string_view event,
                                                   const nlohmann::json& payload) {
  for (const ScriptCall& call : bridge_->emit(event, payload)) {
    // A listener whose window is gone is skipped, and the emit still succeeds.
    if (GtkAppWindow* target = find_window(call.webview_label))
      target->evaluate_script(call.script);
  }
  return {};
}

void GtkApp::exit(int code) {
  exit_code_ = code;
  // While the destructor clears the windows, loop_running_ is false again, so an exit asked for
  // there does not call gtk_main_quit without a loop. In a running loop the last code wins:
  // exit(0) followed by exit(3) quits once and run returns 3.
  if (loop_running_ && !exit_requested_)
    gtk_main_quit();
  exit_requested_ = true;
}

}  // namespace zefu_screenshot::platform::linux_x11
