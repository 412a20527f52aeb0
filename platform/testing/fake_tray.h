#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace zefu_screenshot::platform::testing {

// Keeps each created icon with a copy of its image, and can play the user's clicks on it.
class FakeTray : public Tray {
 public:
  struct Icon {
    TrayIconSpec spec;  // spec.image points into `pixels`
    std::vector<std::uint8_t> pixels;
  };

  // The user chooses a menu item of / clicks on the last created icon.
  void choose(const std::string& item_id);
  void click(const TrayIconEvent& event);

  std::vector<Icon> icons;
  std::optional<std::string> failure;

 protected:
  std::expected<void, std::string> create_icon_impl(TrayIconSpec spec) override;
};

}  // namespace zefu_screenshot::platform::testing
