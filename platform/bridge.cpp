/*
 * Answers the commands that pages send and turns events into script calls for the pages that
 * listen. Bridge::handle splits requests by name: those starting with "plugin:" pass the access
 * check and go to a member function from a table, while the rest go to the program's own handler,
 * and only from local content. The listen and unlisten commands maintain the EventListeners list
 * that Bridge::emit reads. The reply carries either a JSON value or an error text, and each path
 * through the code shown answers a request once.
 */
#include "platform/bridge.h"

#include "platform/page_channel_script.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace zefu_screenshot::platform {
namespace {

constexpr std::string_view kPlatformPrefix = "plugin:";

// Passes on command_argument's own error when the argument cannot be had, and adds one for a value
// of the wrong type.
std::expected<std::string, std::string> string_argument(const CommandRequest& request,
                                                        std::string_view key) {
  auto value = command_argument(request, key);
  if (!value)
    return std::unexpected(value.error());
  if (!value->is_string()) {
    return std::unexpected(invalid_args(key, request.name, "expected a string"));
  }
  return value->get<std::string>();
}

std::expected<std::uint64_t, std::string> id_argument(const CommandRequest& request,
                                                      std::string_view key) {
  auto value = command_argument(request, key);
  if (!value)
    return std::unexpected(value.error());
  // The JSON library stores integers as signed or unsigned, so a non-negative signed value is
  // accepted too. A negative number, or a fraction such as 7.0, is refused before get could
  // convert it.
  bool id = value->is_number_unsigned() ||
            (value->is_number_integer() && value->get<std::int64_t>() >= 0);
  if (!id)
    return std::unexpected(invalid_args(key, request.name, "expected a callback id"));
  return value->get<std::uint64_t>();
}

std::expected<std::string, std::string> event_argument(const CommandRequest& request) {
  auto event = string_argument(request, "event");
  // Applies the same rule as App::emit, so a page cannot register for a name that could not be
  // emitted there.
  if (event && !is_valid_event_name(*event)) {
    return std::unexpected(
        invalid_args("event", request.name,
                     "event names may hold only letters, digits and the characters -, /, : and _"));
  }
  return event;
}

}  // namespace

std::string command_not_allowed(std::string_view name) {
  std::string text = "Command ";
  text.append(name);
  text += " not allowed by ACL";
  return text;
}

void EventListeners::listen(const std::string& webview_label, const std::string& event,
                            std::uint64_t handler) {
  // Duplicates are kept: registering the same handler twice for an event makes deliveries() call
  // it twice.
  listeners_.push_back({webview_label, event, handler});
}

void EventListeners::unlisten(const std::string& webview_label, const std::string& event,
                              std::uint64_t handler) {
  // Removes all entries equal in the three fields, so one call undoes repeated registrations. A
  // combination that is not listed changes nothing.
  std::erase_if(listeners_, [&](const Listener& listener) {
    return listener.webview_label == webview_label && listener.event == event &&
           listener.handler == handler;
  });
}

void EventListeners::forget(std::string_view webview_label) {
  // Drops the webview's listeners for all events at once; otherwise deliveries() would go on
  // producing calls for that label.
  std::erase_if(listeners_,
                [&](const Listener& listener) { return listener.webview_label == webview_label; });
}

// Only builds the calls, in order of registration, and leaves running them to the caller. With no
// listener for the event the result is empty.
std::vector<ScriptCall> EventListeners::deliveries(std::string_view event,
                                                   const nlohmann::json& payload) const {
  std::vector<ScriptCall> calls;
  for (const Listener& listener : listeners_) {
    if (listener.event != event)
      continue;
    // The "id" is the handler id, the same value that listen() answers with and unlisten() expects
    // as "eventId".
    nlohmann::json message = {
        {"event", listener.event}, {"id", listener.handler}, {"payload", payload}};
    calls.push_back({listener.webview_label, dispatch_call(listener.handler, message)});
  }
  return calls;
}

Bridge::Bridge(App& app, AccessCheck access, InvokeHandler app_commands, bool dialogs)
    : app_(app), access_(std::move(access)), app_commands_(std::move(app_commands)) {
  platform_commands_.emplace("plugin:event|listen", &Bridge::listen);
  platform_commands_.emplace("plugin:event|unlisten", &Bridge::unlisten);
  // Without dialogs these names are missing from the table, so even a granted request for one is
  // answered as not found.
  if (dialogs) {
    platform_commands_.emplace("plugin:dialog|open", &Bridge::open_dialog);
    platform_commands_.emplace("plugin:dialog|message", &Bridge::message_dialog);
  }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the command table takes it as Reply&.
void Bridge::handle(const CommandRequest& request, Reply reply) {
  if (request.name.starts_with(kPlatformPrefix)) {
    // Access is checked before the lookup, so a page without the grant gets the refusal whether or
    // not the command exists.
    if (auto granted = access_(request); !granted)
      return reply(std::unexpected(granted.error()));
    auto command = platform_commands_.find(request.name);
    if (command == platform_commands_.end()) {
      return reply(std::unexpected(command_not_found(request.name)));
    }
    return (this->*command->second)(request, reply);
  }
  // The program's own commands write files and end the process: no other content may send them.
  if (!std::holds_alternative<LocalContent>(request.content)) {
    return reply(std::unexpected(command_not_allowed(request.name)));
  }
  // The handler returns true only when it has taken charge of the reply. After false the line
  // below answers, so a handler that replied and still returned false would cause a second answer.
  if (app_commands_ && app_commands_(app_, request, reply))
    return;
  reply(std::unexpected(command_not_found(request.name)));
}

std::vector<ScriptCall> Bridge::emit(std::string_view event, const nlohmann::json& payload) const {
  return listeners_.deliveries(event, payload);
}

void Bridge::listen(const CommandRequest& request, Reply& reply) {
  auto event = event_argument(request);
  if (!event)
    return reply(std::unexpected(event.error()));
  auto handler = id_argument(request, "handler");
  if (!handler)
    return reply(std::unexpected(handler.error()));
  // Stored under the requesting webview's label, so a page can register and remove only its own
  // listeners.
  listeners_.listen(request.webview_label, *event, *handler);
  // The handler id doubles as the event id, so no separate counter is needed.
  reply(nlohmann::json(*handler));
}

void Bridge::unlisten(const CommandRequest& request, Reply& reply) {
  auto event = event_argument(request);
  if (!event)
    return reply(std::unexpected(event.error()));
  auto handler = id_argument(request, "eventId");
  if (!handler)
    return reply(std::unexpected(handler.error()));
  listeners_.unlisten(request.webview_label, *event, *handler);
  // Succeeds even if nothing was registered, so unlistening twice is harmless.
  reply(nullptr);
}

void Bridge::open_dialog(const CommandRequest& request, Reply& reply) {
  auto options = command_argument(request, "options");
  if (!options)
    return reply(std::unexpected(options.error()));
  // The program picks exactly one folder; files and multiple choices have no use here. A flag
  // that is not a boolean is refused (json::value would throw for it).
  auto flag = [&](const char* name) -> std::optional<bool> {
    // A missing flag counts as false, so {directory: true} alone is accepted, while {} is refused
    // for lack of a directory.
    auto found = options->find(name);
    if (found == options->end())
      return false;
    if (!found->is_boolean())
      return std::nullopt;
    return found->get<bool>();
  };
  // is_object() comes first so that the flags are looked up only in an object. An empty optional
  // equals neither true nor false, which is how a flag such as "multiple": 1 fails the test.
  bool one_folder = options->is_object() && flag("directory") == true && flag("multiple") == false;
  if (!one_folder) {
    return reply(std::unexpected(invalid_args(
        "options", request.name, "only {directory: true, multiple: false} is supported")));
  }
  // The label comes from the request, and the window may not exist, so this is tested before the
  // pointer is dereferenced for the dialog.
  Window* parent = app_.window(request.window_label);
  if (!parent)
    return reply(std::unexpected("no window labelled " + request.window_label));
  // The reply is captured by value: the reference belongs to handle()'s parameter and would dangle
  // if the dialog answered after handle() had returned.
  app_.dialogs().pick_folder(*parent, [reply](Dialogs::FolderResult result) {
    if (!result)
      return reply(std::unexpected(result.error()));
    // Success without a folder becomes JSON null, which the page can tell apart from an error.
    reply(*result ? nlohmann::json(**result) : nlohmann::json(nullptr));
  });
}

void Bridge::message_dialog(const CommandRequest& request, Reply& reply) {
  auto message = string_argument(request, "message");
  if (!message)
    return reply(std::unexpected(message.error()));
  Window* parent = app_.window(request.window_label);
  if (!parent)
    return reply(std::unexpected("no window labelled " + request.window_label));
  // Success is always answered with null, so the page learns that the dialog is done but nothing
  // about its outcome. The reply is copied for the same reason as in open_dialog.
  app_.dialogs().message(*parent, *message, [reply](Dialogs::MessageResult result) {
    if (!result)
      return reply(std::unexpected(result.error()));
    reply(nlohmann::json(nullptr));
  });
}

}  // namespace zefu_screenshot::platform
