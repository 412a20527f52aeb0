#pragma once

#include <functional>

#include "platform/app.h"
#include "platform/commands.h"

namespace zefu_screenshot {

// The dispatcher of the page's six commands: load_settings, save_settings, take_screenshot,
// register_hotkey, hide_window, quit_app. True when the name (compared byte for byte) is one of
// them and the request has been answered through `reply`, exactly once; false leaves the request
// unanswered to the shell.
bool handle_invoke(platform::App& app, const platform::CommandRequest& request,
                   const std::function<void(platform::CommandReply)>& reply);

}  // namespace zefu_screenshot
