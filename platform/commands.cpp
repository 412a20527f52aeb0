/*
 * Reads arguments out of a page's request and words the refusals the page gets back.
 * command_argument inspects the request and wraps its reason with invalid_args, while the other
 * text builders only join strings. Event names are tested by one function and the refusal is
 * worded by another, so a caller combines the two.
 */
#include "platform/commands.h"

#include <algorithm>

namespace zefu_screenshot::platform {
namespace {

// Compares ASCII ranges because std::isalnum depends on the locale and is undefined for negative
// char values.
bool is_ascii_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::expected<nlohmann::json, std::string> command_argument(const CommandRequest& request,
                                                            std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&request.arguments);
  if (json == nullptr) {
    std::string reason = "command ";
    reason.append(request.name)
        .append(" expected a JSON value for key ")
        .append(key)
        .append(", but the call carried a bytes payload");
    return std::unexpected(invalid_args(key, request.name, reason));
  }
  // Arguments that are not an object have no keys at all.
  if (json->is_object()) {
    // A key that is present with the value null is found and returned as JSON null; only an absent
    // key is an error.
    auto found = json->find(key);
    if (found != json->end())
      return *found;
  }
  std::string reason = "command ";
  reason.append(request.name).append(" missing required key ").append(key);
  return std::unexpected(invalid_args(key, request.name, reason));
}

std::string command_not_found(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

std::string state_not_managed(std::string_view type_name, std::string_view command) {
  std::string text = "no managed state of type `";
  text.append(type_name)
      .append("` for argument `state` of command `")
      .append(command)
      .append("`: register that state with the application before this command is called");
  return text;
}

// Emptiness is tested separately because all_of is true for an empty range. shot:done/1 passes; a
// dot, a space or a byte of a multi-byte UTF-8 character fails.
bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return is_ascii_letter_or_digit(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::string invalid_event_name(std::string_view event) {
  std::string text = "invalid event name `";
  text.append(event);
  text += "`: only letters, digits and the characters -, /, : and _ are allowed";
  return text;
}

}  // namespace zefu_screenshot::platform
