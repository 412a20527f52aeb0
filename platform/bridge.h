#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/app_builder.h"
#include "platform/commands.h"

namespace zefu_screenshot::platform {

// Whether the page behind a request may call that platform command; on refusal, the text the
// page receives.
using AccessCheck = std::function<std::expected<void, std::string>(const CommandRequest&)>;

// "Command NAME not allowed by ACL".
std::string command_not_allowed(std::string_view name);

// A script to run in one web view.
struct ScriptCall {
  std::string webview_label;
  std::string script;
};

// Which page callbacks listen to which event, per web view.
class EventListeners {
 public:
  void listen(const std::string& webview_label, const std::string& event, std::uint64_t handler);
  void unlisten(const std::string& webview_label, const std::string& event, std::uint64_t handler);
  // A web view that loads a new page loses its callbacks with the old one.
  void forget(std::string_view webview_label);
  // The dispatch calls that deliver `event` to every listener.
  std::vector<ScriptCall> deliveries(std::string_view event, const nlohmann::json& payload) const;

 private:
  struct Listener {
    std::string webview_label;
    std::string event;
    std::uint64_t handler;
  };
  std::vector<Listener> listeners_;
};

// Routes the page's requests: platform commands ("plugin:…") past the access check to the few
// the shell implements, the program's own commands (local content only) to its handler, and
// everything else to the not-found answer. Exactly one reply per request, possibly later (a
// dialog answers once the user has closed it).
class Bridge {
 public:
  using Reply = std::function<void(CommandReply)>;

  Bridge(App& app, AccessCheck access, InvokeHandler app_commands, bool dialogs);

  void handle(const CommandRequest& request, Reply reply);

  // The scripts that deliver an app-wide event to its listeners (the name is checked by
  // App::emit).
  std::vector<ScriptCall> emit(std::string_view event, const nlohmann::json& payload) const;
  void forget_webview(std::string_view label) { listeners_.forget(label); }

 private:
  using PlatformCommand = void (Bridge::*)(const CommandRequest&, Reply&);
  void listen(const CommandRequest& request, Reply& reply);
  void unlisten(const CommandRequest& request, Reply& reply);
  void open_dialog(const CommandRequest& request, Reply& reply);
  void message_dialog(const CommandRequest& request, Reply& reply);

  App& app_;
  AccessCheck access_;
  InvokeHandler app_commands_;
  std::map<std::string, PlatformCommand, std::less<>> platform_commands_;
  EventListeners listeners_;
};

}  // namespace zefu_screenshot::platform
