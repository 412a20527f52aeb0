#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace zefu_screenshot::platform {

// Where the calling page came from: the shell's own served content, or a remote URL.
struct LocalContent {};
struct RemoteContent {
  std::string url;
};
using Content = std::variant<LocalContent, RemoteContent>;

// One call from a page. Arguments arrive as a JSON object, or (never from our page) raw bytes.
struct CommandRequest {
  std::string name{};
  std::variant<nlohmann::json, std::vector<std::uint8_t>> arguments = nlohmann::json::object();
  std::string window_label{};
  std::string webview_label{};
  Content content = LocalContent{};
};

// Exactly one answer goes back per request.
// Ordered, so an object reply keeps the key order it was written in.
using CommandReply = std::expected<nlohmann::ordered_json, std::string>;

// The argument reader of the shell: the value of `key` or the text the page receives,
// "invalid args `KEY` for command `NAME`: REASON".
std::expected<nlohmann::json, std::string> command_argument(const CommandRequest& request,
                                                            std::string_view key);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// The shell's answer for a name nobody handles: "Command NAME not found".
std::string command_not_found(std::string_view name);

// The shell's answer when a command needs a managed state that was never registered.
std::string state_not_managed(std::string_view type_name, std::string_view command);

// Event names may hold only letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);
// "invalid event name `NAME`: only letters, digits and the characters -, /, : and _ are allowed".
std::string invalid_event_name(std::string_view event);

}  // namespace zefu_screenshot::platform
