#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <string>

#include "platform/commands.h"

namespace zefu_screenshot::platform::linux_x11 {

// The name of the script-message handler the page posts its requests to.
inline constexpr const char* kMessageHandler = "zefu";

// Runs at document start in every top frame: the page's modules reach the shell through
// window.__ZEFU_IPC__ (frozen, not enumerable) rather than through a public API.
extern const char* const kChannelScript;

// The command name and arguments of one posted {cmd, args}; an ArrayBuffer or typed array as
// args travels as raw bytes. The labels and the content are the caller's to fill in.
std::expected<CommandRequest, std::string> read_page_message(JSCValue* message);

// Answers one posted message, once; the JSON value resolves the page's promise, an error
// rejects it with an Error whose message is the text.
void answer_page_message(WebKitScriptMessageReply* reply, JSCContext* context,
                         const CommandReply& answer);

}  // namespace zefu_screenshot::platform::linux_x11
