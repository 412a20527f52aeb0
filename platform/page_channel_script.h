#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zefu_screenshot::platform {

// The page's private channel to the shell: window.__ZEFU_IPC__ (frozen, not enumerable) with
// invoke(cmd, args), transformCallback, unregisterCallback and dispatch. A backend supplies only
// `post_message`: a JavaScript function expression that hands one message ({cmd, args}, or
// {cmd, bytes} for binary arguments) to the shell and returns a promise of its answer, an
// object holding either kReplyValue (the JSON reply) or kReplyError (the error text, with any NUL
// in it). invoke() resolves with the value or rejects with an Error whose message is the text.
std::string page_channel_script(std::string_view post_message);

inline constexpr const char* kReplyValue = "value";
inline constexpr const char* kReplyError = "error";

// The script that delivers `message` to the page callback `handler`.
std::string dispatch_call(std::uint64_t handler, const nlohmann::json& message);

}  // namespace zefu_screenshot::platform
