#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifier.h"

namespace zefu_screenshot::platform::testing {

struct ShownNotification {
  std::string title;
  std::string body;
  bool operator==(const ShownNotification&) const = default;
};

class FakeNotifier : public Notifier {
 public:
  std::expected<void, std::string> show(std::string_view title, std::string_view body) override {
    shown.push_back({std::string(title), std::string(body)});
    if (on_show)
      on_show();
    if (failure)
      return std::unexpected(*failure);
    return {};
  }

  std::vector<ShownNotification> shown;  // every request, also the failed ones
  std::optional<std::string> failure;
  std::function<void()> on_show;
};

}  // namespace zefu_screenshot::platform::testing
