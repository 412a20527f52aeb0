/*
 * Refuses a title or body that contains a NUL before show_impl sees it, and otherwise returns that
 * call's result unchanged.
 */
#include "platform/notifier.h"

namespace zefu_screenshot::platform {

std::expected<void, std::string> Notifier::show(std::string_view title, std::string_view body) {
  if (title.find('\0') != std::string_view::npos || body.find('\0') != std::string_view::npos)
    return std::unexpected("a notification text cannot hold a NUL character");
  return show_impl(title, body);
}

}  // namespace zefu_screenshot::platform
