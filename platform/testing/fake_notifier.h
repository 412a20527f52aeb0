/*
 * Records notifications instead of showing them and answers with success or a preset failure. The
 * order inside show_impl matters: the record is made first, then on_show runs, then failure is
 * read, so on_show can inspect the new entry and still decide the outcome of that same call.
 */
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
  std::vector<ShownNotification> shown;  // every request that reached the system, also failed ones
  std::optional<std::string> failure;
  std::function<void()> on_show;

 protected:
  std::expected<void, std::string> show_impl(std::string_view title,
                                             std::string_view body) override {
    shown.push_back({std::string(title), std::string(body)});
    if (on_show)
      on_show();
    if (failure)
      return std::unexpected(*failure);
    return {};
  }
};

}  // namespace zefu_screenshot::platform::testing
