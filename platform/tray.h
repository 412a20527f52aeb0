#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"

namespace zefu_screenshot::platform {

struct MenuItem {
  std::string id{};  // empty for a separator
  std::string text{};
  bool enabled = true;
  std::optional<std::string> accelerator{};
  bool separator = false;

  static MenuItem make_separator() {
    MenuItem item;
    item.separator = true;
    return item;
  }
};

struct TrayIconEvent {
  enum class Kind { kClick, kDoubleClick, kEnter, kMove, kLeave };
  enum class Button { kLeft, kRight, kMiddle };
  enum class ButtonState { kPressed, kReleased };
  Kind kind = Kind::kClick;
  Button button = Button::kLeft;
  ButtonState state = ButtonState::kReleased;
};

struct TrayIconSpec {
  std::string id{};
  std::string tooltip{};
  std::string title{};
  ImageView image{};  // RGBA; copied by the tray
  std::vector<MenuItem> menu{};
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu_event{};
  std::function<void(const TrayIconEvent&)> on_icon_event{};
};

class Tray {
 public:
  virtual ~Tray() = default;
  // The icon stays in the notification area until the program exits. Its image must hold width
  // × height × 4 bytes of at least one pixel.
  std::expected<void, std::string> create_icon(TrayIconSpec spec);

 protected:
  virtual std::expected<void, std::string> create_icon_impl(TrayIconSpec spec) = 0;
};

}  // namespace zefu_screenshot::platform
