// The GTK shell with a page of its own: serving, the page channel in both directions, events and
// the web view's background, on a real X server.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "manifest/app_context.h"
#include "platform/linux/gtk_app_builder.h"
#include "platform/linux/gtk_app_window.h"
#include "shell_test_support.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

using testing::brotli;

// No background of its own, so the web view's shows.
constexpr std::string_view kIndex =
    R"(<!doctype html><html><head><meta charset="utf-8">
<style>html, body { margin: 0; }</style>
<script type="module" src="/assets/main.js"></script></head><body></body></html>)";

// Tries the channel the way the page's modules use it, then reports everything at once.
constexpr std::string_view kScript = R"js(
const ipc = window.__ZEFU_IPC__;
const results = {};
const descriptor = Object.getOwnPropertyDescriptor(window, '__ZEFU_IPC__');
results.channel = {
  enumerable: descriptor.enumerable, writable: descriptor.writable,
  configurable: descriptor.configurable, frozen: Object.isFrozen(ipc),
  listed: Object.keys(window).includes('__ZEFU_IPC__'),
};
results.echo = await ipc.invoke('echo', { text: '截图', list: [1, null, true] });
results.noArgs = await ipc.invoke('echo');
for (const [key, cmd, args] of [['fail', 'fail', {}], ['failNul', 'fail_nul', {}],
    ['notFound', 'take_save', {}],
    ['bytes', 'plugin:dialog|message', new Uint8Array([1, 2, 3])],
    ['ungranted', 'plugin:window|set_title', {}]]) {
  try {
    results[key] = { resolved: await ipc.invoke(cmd, args) };
  } catch (error) {
    results[key] = { isError: error instanceof Error, message: error.message };
  }
}
results.event = await new Promise((resolve) => {
  const id = ipc.transformCallback(resolve);
  ipc.invoke('plugin:event|listen', { event: 'ping', handler: id })
    .then((reply) => { results.listenReply = reply === id; return ipc.invoke('emit_ping'); });
});
const missing = await fetch('/missing.txt');
results.missing = { status: missing.status, text: await missing.text() };
const buffer = new Uint8Array([9, 8, 7, 6]).buffer;
results.bufferEcho = await ipc.invoke('echo', buffer);
results.viewEcho = await ipc.invoke('echo', new Uint8Array(buffer, 1, 2));
results.local = location.href;
requestAnimationFrame(() => requestAnimationFrame(() => ipc.invoke('report', results)));
)js";

// A page from elsewhere in the same window: it shows in its title what its calls were answered.
constexpr std::string_view kRemotePage = R"(<!doctype html><script>
const ipc = window.__ZEFU_IPC__;
const answers = [];
const ask = (cmd, args) => ipc.invoke(cmd, args).then(() => 'resolved', (error) => error.message);
(async () => {
  answers.push(await ask('echo', {}));
  answers.push(await ask('plugin:event|listen', { event: 'ping', handler: 1 }));
  document.title = answers.join('|');
})();
</script>)";

// NOLINTNEXTLINE(bugprone-exception-escape): clang-tidy 16 follows a throw into json's move.
struct Observed {
  nlohmann::json report;
  std::vector<std::string> remote_requests;  // the requests the handler saw from the remote page
  std::string remote_title;
  std::array<std::uint8_t, 3> background{};
  int width = 0;
  int height = 0;
};

TEST(GtkShellTest, ServesThePageAndCarriesRequestsRepliesAndEvents) {
  std::vector<std::uint8_t> script = brotli(kScript);
  std::vector<std::uint8_t> index = brotli(kIndex);
  const std::array<manifest::AssetFile, 2> files = {{
      {"/assets/main.js", script},
      {"/index.html", index},
  }};
  manifest::AppContext context = manifest::build_app_context(
      manifest::EmbeddedPageAssets{.files = files, .script_hashes = {}, .page_hashes = {}});

  Observed observed;
  GtkAppBuilder builder(open_services);
  builder.plugin_dialog();
  builder.invoke_handler([&](App& app, const CommandRequest& request,
                             const std::function<void(CommandReply)>& reply) {
    const auto* args = std::get_if<nlohmann::json>(&request.arguments);
    if (!std::holds_alternative<LocalContent>(request.content)) {
      observed.remote_requests.push_back(request.name);
    }
    if (request.name == "echo") {
      if (args) {
        reply(*args);
      } else {
        reply(nlohmann::json{{"bytes", std::get<std::vector<std::uint8_t>>(request.arguments)}});
      }
    } else if (request.name == "fail") {
      reply(std::unexpected("请先设置保存目录"));
    } else if (request.name == "fail_nul") {
      reply(std::unexpected(std::string("before\0after", 12)));
    } else if (request.name == "emit_ping") {
      reply(nullptr);
      EXPECT_TRUE(app.emit("ping", {{"n", 1}}).has_value());
    } else if (request.name == "report") {
      observed.report = *args;
      auto* window = dynamic_cast<GtkAppWindow*>(app.window("main"));
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->gtk_window()));
      observed.width = gdk_window_get_width(gdk_window);
      observed.height = gdk_window_get_height(gdk_window);
      GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_window, 10, 10, 1, 1);
      const guchar* pixel = gdk_pixbuf_read_pixels(pixels);
      observed.background = {pixel[0], pixel[1], pixel[2]};
      g_object_unref(pixels);
      reply(nullptr);
      // Then the same window shows a page that is not the shell's own. The window refuses to
      // navigate elsewhere; an error page is what WebKit still shows under another address.
      webkit_web_view_load_alternate_html(window->webview(), std::string(kRemotePage).c_str(),
                                          "https://remote.example/", "https://remote.example/");
      g_timeout_add(
          50,
          [](gpointer data) -> gboolean {
            auto* context = static_cast<std::pair<App*, Observed*>*>(data);
            auto* window = dynamic_cast<GtkAppWindow*>(context->first->window("main"));
            const char* title = webkit_web_view_get_title(window->webview());
            if (!title || !std::string_view(title).contains('|'))
              return G_SOURCE_CONTINUE;
            context->second->remote_title = title;
            context->first->exit(7);
            delete context;
            return G_SOURCE_REMOVE;
          },
          new std::pair<App*, Observed*>(&app, &observed));
    } else {
      return false;
    }
    return true;
  });
  testing::end_stuck_run(builder);

  ASSERT_EQ(builder.run(std::move(context)), 7) << "the page never reported";

  const nlohmann::json& report = observed.report;
  EXPECT_EQ(report["channel"], (nlohmann::json{{"enumerable", false},
                                               {"writable", false},
                                               {"configurable", false},
                                               {"frozen", true},
                                               {"listed", false}}));
  EXPECT_EQ(report["echo"], (nlohmann::json{{"text", "截图"}, {"list", {1, nullptr, true}}}));
  EXPECT_EQ(report["noArgs"], nlohmann::json::object());
  EXPECT_EQ(report["fail"], (nlohmann::json{{"isError", true}, {"message", "请先设置保存目录"}}));
  // An error text reaches the page whole, past a NUL in it.
  EXPECT_EQ(report["failNul"],
            (nlohmann::json{{"isError", true}, {"message", std::string("before\0after", 12)}}));
  EXPECT_EQ(report["notFound"],
            (nlohmann::json{{"isError", true}, {"message", "Command take_save not found"}}));
  EXPECT_EQ(report["ungranted"],
            (nlohmann::json{{"isError", true},
                            {"message", "Command plugin:window|set_title not allowed by ACL"}}));
  EXPECT_EQ(report["bytes"]["message"],
            "invalid args `message` for command `plugin:dialog|message`: command "
            "plugin:dialog|message expected a JSON value for key message, but the call carried "
            "a bytes payload");
  EXPECT_EQ(report["listenReply"], true);
  EXPECT_EQ(
      report["event"],
      (nlohmann::json{{"event", "ping"}, {"id", report["event"]["id"]}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(report["missing"]["status"], 404);
  EXPECT_EQ(report["missing"]["text"], "not found: /missing.txt");
  // Raw bytes arrive as such, an ArrayBuffer whole, a view as just its own bytes.
  EXPECT_EQ(report["bufferEcho"], (nlohmann::json{{"bytes", {9, 8, 7, 6}}}));
  EXPECT_EQ(report["viewEcho"], (nlohmann::json{{"bytes", {8, 7}}}));
  // A module script runs only when served as JavaScript; that this report arrived shows it was.
  EXPECT_EQ(report["local"], "zefu://localhost/index.html");

  // Neither the program's commands nor granted platform commands are open to it.
  EXPECT_EQ(observed.remote_title,
            "Command echo not allowed by ACL|Command plugin:event|listen not allowed by ACL");
  EXPECT_EQ(observed.remote_requests, std::vector<std::string>{});

  EXPECT_EQ(observed.width, 560);
  EXPECT_EQ(observed.height, 710);
  EXPECT_EQ(observed.background, (std::array<std::uint8_t, 3>{245, 245, 245}));
}

}  // namespace
}  // namespace zefu_screenshot::platform::linux_x11
