/*
 * Keeps tray icons in memory and passes played menu choices and clicks straight to the callbacks
 * of the newest one. Playing either without an icon throws, since no callback exists to receive
 * it.
 */
#include "platform/testing/fake_tray.h"

#include <stdexcept>

namespace zefu_screenshot::platform::testing {

std::expected<void, std::string> FakeTray::create_icon_impl(TrayIconSpec spec) {
  if (failure)
    return std::unexpected(*failure);
  Icon& icon = icons.emplace_back();
  // Copied while the caller's pixels are still reachable; the moved spec's view is then pointed at
  // this copy.
  icon.pixels.assign(spec.image.pixels.begin(), spec.image.pixels.end());
  icon.spec = std::move(spec);
  icon.spec.image.pixels = icon.pixels;
  return {};
}

void FakeTray::choose(const std::string& item_id) {
  if (icons.empty())
    throw std::logic_error("no tray icon to choose from");
  icons.back().spec.on_menu_event(item_id);
}

void FakeTray::click(const TrayIconEvent& event) {
  if (icons.empty())
    throw std::logic_error("no tray icon to click");
  icons.back().spec.on_icon_event(event);
}

}  // namespace zefu_screenshot::platform::testing
