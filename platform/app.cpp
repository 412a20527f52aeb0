/*
 * Checks the event name once, ahead of the virtual emit_impl, so implementations receive only
 * valid names through App::emit.
 */
#include "platform/app.h"

#include "platform/commands.h"

namespace zefu_screenshot::platform {

std::expected<void, std::string> App::emit(std::string_view event, const nlohmann::json& payload) {
  if (!is_valid_event_name(event))
    return std::unexpected(invalid_event_name(event));
  return emit_impl(event, payload);
}

}  // namespace zefu_screenshot::platform
