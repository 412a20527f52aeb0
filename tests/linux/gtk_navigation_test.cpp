// The window's web view shows only the program's own pages: a page of the shell's scheme that
// tries to leave for a local HTTP server (top level, a frame, a new window) stays where it is,
// the server never hears from it, and the refusals are on standard error.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "manifest/app_context.h"
#include "platform/linux/gtk_app_builder.h"
#include "platform/linux/gtk_app_window.h"
#include "shell_test_support.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <gdk/gdkx.h>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

using testing::brotli;

constexpr std::string_view kIndex =
    R"(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="/assets/main.js"></script></head><body></body></html>)";

constexpr std::string_view kFrame = R"(<!doctype html><title>own frame</title>)";

// Tries every way out once, tells the test it has, and waits for the test's event before it
// checks that its own commands still work. New windows need a click (WebKit drops a window.open
// without one before the shell is asked): the left half opens one from script, the right half is a
// link into a new window.
constexpr std::string_view kScript = R"js(
const ipc = window.__ZEFU_IPC__;
const port = await ipc.invoke('port');
const elsewhere = (name) => `http://127.0.0.1:${port}/${name}`;
const frame = (src) => new Promise((resolve) => {
  const element = document.createElement('iframe');
  element.src = src;
  element.onload = () => resolve(element);
  document.body.append(element);
  setTimeout(() => resolve(element), 2000);
});
const results = {};
const checked = new Promise((resolve) => {
  ipc.invoke('plugin:event|listen', { event: 'check', handler: ipc.transformCallback(resolve) });
});
const own = await frame('/frame.html');
results.ownFrame = own.contentDocument?.title ?? null;
frame(elsewhere('frame'));
const button = document.createElement('button');
button.style = 'position: fixed; left: 0; top: 0; width: 50%; height: 100%';
button.onclick = () => { results.openedWindow = window.open(elsewhere('window')) !== null; };
const link = document.createElement('a');
link.style = 'position: fixed; right: 0; top: 0; width: 50%; height: 100%';
link.href = elsewhere('link');
link.target = '_blank';
document.body.append(button, link);
location = elsewhere('top');
await ipc.invoke('tried');
await checked;
results.echo = await ipc.invoke('echo', { text: '截图' });
results.href = location.href;
ipc.invoke('report', results);
)js";

// An HTTP server on 127.0.0.1 that keeps every connection it is offered and the request line of
// every request it is sent. It answers like a real server, so a page that got here would show.
class RecordingServer {
 public:
  RecordingServer() {
    service_ = g_socket_service_new();
    GSocketAddress* any = g_inet_socket_address_new_from_string("127.0.0.1", 0);
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), any, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error)) {
      ADD_FAILURE() << "the test server could not listen: " << error->message;
      g_error_free(error);
    } else {
      port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
    g_object_unref(any);
    g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
    g_socket_service_start(service_);
  }
  ~RecordingServer() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  struct Reading {
    RecordingServer* server;
    GSocketConnection* connection;
    std::array<char, 4096> head{};
  };

  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                              gpointer data) {
    auto* self = static_cast<RecordingServer*>(data);
    ++self->connections_;
    // Not read here: a connection opened ahead of any request would hold up the main loop.
    auto* reading = new Reading{self, G_SOCKET_CONNECTION(g_object_ref(connection))};
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)),
                              reading->head.data(), reading->head.size(), G_PRIORITY_DEFAULT,
                              self->cancellable_, on_read, reading);
    return TRUE;
  }

  static void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
    GError* error = nullptr;
    gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);  // the server is gone
    } else {
      g_clear_error(&error);
      if (got > 0) {
        std::string_view head(reading->head.data(), static_cast<std::size_t>(got));
        reading->server->requests_.emplace_back(head.substr(0, head.find('\r')));
        constexpr std::string_view kReply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 24\r\n"
            "Connection: close\r\n\r\n<title>elsewhere</title>";
        g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(reading->connection)),
                                  kReply.data(), kReply.size(), nullptr, nullptr, nullptr);
      }
      g_io_stream_close(G_IO_STREAM(reading->connection), nullptr, nullptr);
    }
    g_object_unref(reading->connection);
  }

  GSocketService* service_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  int port_ = 0;
  int connections_ = 0;
  std::vector<std::string> requests_;
};

// Standard error (and standard output, which the shell points there) into a file for the test.
class CapturedOutput {
 public:
  CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
    std::fclose(file_);
  }
  std::string text() const {
    std::string all;
    std::array<char, 4096> chunk;
    for (off_t at = 0;;) {
      ssize_t got = pread(fileno(file_), chunk.data(), chunk.size(), at);
      if (got <= 0)
        return all;
      all.append(chunk.data(), static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

std::vector<std::string> refusal_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.starts_with("window ") && line.contains(": refused "))
      lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

struct Attempt {
  RecordingServer& server;
  CapturedOutput& output;
  std::vector<std::string> expected_refusals;
  App* app = nullptr;
};

TEST(GtkNavigationTest, OnlyTheProgramsOwnPagesLoadInItsWindow) {
  std::vector<std::uint8_t> script = brotli(kScript);
  std::vector<std::uint8_t> index = brotli(kIndex);
  std::vector<std::uint8_t> frame = brotli(kFrame);
  const std::array<manifest::AssetFile, 3> files = {{
      {"/assets/main.js", script},
      {"/frame.html", frame},
      {"/index.html", index},
  }};
  manifest::AppContext context = manifest::build_app_context(
      manifest::EmbeddedPageAssets{.files = files, .script_hashes = {}, .page_hashes = {}});

  RecordingServer server;
  ASSERT_NE(server.port(), 0);
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  const std::string refused = ": only the program's own pages load in this window";
  std::optional<CapturedOutput> output(std::in_place);
  Attempt attempt{
      server,
      *output,
      {
          "window main: refused to load " + elsewhere + "frame" + refused,
          "window main: refused to open a new window for " + elsewhere + "link" + refused,
          "window main: refused to load " + elsewhere + "top" + refused,
          "window main: refused to open a new window for " + elsewhere + "window" + refused,
      }};
  std::ranges::sort(attempt.expected_refusals);

  nlohmann::json report;
  GtkAppBuilder builder(open_services);
  builder.invoke_handler(
      [&](App& app, const CommandRequest& request, const std::function<void(CommandReply)>& reply) {
        const auto* args = std::get_if<nlohmann::json>(&request.arguments);
        if (request.name == "port") {
          reply(server.port());
        } else if (request.name == "tried") {
          reply(nullptr);
          attempt.app = &app;
          auto* window = dynamic_cast<GtkAppWindow*>(app.window("main"));
          GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->gtk_window()));
          const std::string xid = std::to_string(gdk_x11_window_get_xid(gdk_window));
          const std::string click = "sh -c 'xdotool mousemove --sync --window " + xid +
                                    " 100 100 click 1 mousemove --sync --window " + xid +
                                    " 400 100 click 1'";
          EXPECT_TRUE(g_spawn_command_line_async(click.c_str(), nullptr)) << click;
          // Waits until every way out was decided: refused, or taken (the server counts it).
          g_timeout_add(
              20,
              [](gpointer data) -> gboolean {
                auto* run = static_cast<Attempt*>(data);
                if (run->server.connections() > 0) {
                  run->app->exit(8);
                  return G_SOURCE_REMOVE;
                }
                if (refusal_lines(run->output.text()).size() < run->expected_refusals.size())
                  return G_SOURCE_CONTINUE;
                EXPECT_TRUE(run->app->emit("check", nullptr).has_value());
                return G_SOURCE_REMOVE;
              },
              &attempt);
        } else if (request.name == "echo") {
          reply(*args);
        } else if (request.name == "report") {
          report = *args;
          reply(nullptr);
          app.exit(7);
        } else {
          return false;
        }
        return true;
      });
  testing::end_stuck_run(builder);

  const int code = builder.run(std::move(context));
  const std::string text = attempt.output.text();
  output.reset();

  EXPECT_EQ(server.connections(), 0) << "the page reached the server";
  EXPECT_EQ(server.requests(), std::vector<std::string>{});
  ASSERT_EQ(code, 7) << "the page did not report; its output:\n" << text;
  // Each refusal once; the frame, the windows and the top level are decided in any order.
  std::vector<std::string> refusals = refusal_lines(text);
  std::ranges::sort(refusals);
  EXPECT_EQ(refusals, attempt.expected_refusals) << text;
  EXPECT_EQ(report["ownFrame"], "own frame");
  EXPECT_EQ(report["openedWindow"], false);
  EXPECT_EQ(report["echo"], (nlohmann::json{{"text", "截图"}}));
  EXPECT_EQ(report["href"], "zefu://localhost/index.html");
}

}  // namespace
}  // namespace zefu_screenshot::platform::linux_x11
