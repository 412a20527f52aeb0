/*
 * Adapts the command authority to the bridge's access check, passing its refusal text on
 * unchanged.
 */
#include "platform/command_access.h"

#include <variant>

namespace zefu_screenshot::platform {

AccessCheck authority_access(const manifest::CommandAuthority& authority) {
  return [&authority](const CommandRequest& request) -> std::expected<void, std::string> {
    manifest::ExecutionContext caller = manifest::LocalExecution{};
    // Content that is not remote keeps the local execution set above; a remote caller is judged by
    // its URL.
    if (const auto* remote = std::get_if<RemoteContent>(&request.content)) {
      caller = manifest::RemoteExecution{remote->url};
    }
    auto grants =
        authority.resolve_access(request.name, request.window_label, request.webview_label, caller);
    if (!grants)
      return std::unexpected(grants.error());
    return {};
  };
}

}  // namespace zefu_screenshot::platform
