#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zefu_screenshot::platform {

// Desktop notifications. show() hands the notification to the system and returns without
// waiting for it to appear; the caller usually drops the error.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual std::expected<void, std::string> show(std::string_view title, std::string_view body) = 0;
};

}  // namespace zefu_screenshot::platform
