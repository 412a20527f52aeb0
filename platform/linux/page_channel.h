#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <string>

#include "platform/commands.h"

namespace zefu_screenshot::platform::linux_x11 {

// The name of the script-message handler the page posts its requests to.
inline constexpr const char* kMessageHandler = "zefu";

// The page channel over WebKit's script-message handler with reply; runs at document start in
// every top frame.
std::string channel_script();

// The command name and arguments of one posted {cmd, args}; an ArrayBuffer or typed array as
// args travels as raw bytes. The labels and the content are the caller's to fill in.
std::expected<CommandRequest, std::string> read_page_message(JSCValue* message);

// Answers one posted message, once, in the channel's reply form: the JSON value, or the error
// text whole (a NUL in it included).
void answer_page_message(WebKitScriptMessageReply* reply, JSCContext* context,
                         const CommandReply& answer);

}  // namespace zefu_screenshot::platform::linux_x11
