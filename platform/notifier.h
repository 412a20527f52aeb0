#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zefu_screenshot::platform {

// Desktop notifications. show() hands the notification to the system and returns without
// waiting for it to appear; the caller usually drops the error. Title and body are plain text,
// shown as they are; a text holding a NUL character is refused (no notification system carries
// one).
class Notifier {
 public:
  virtual ~Notifier() = default;
  std::expected<void, std::string> show(std::string_view title, std::string_view body);

 protected:
  virtual std::expected<void, std::string> show_impl(std::string_view title,
                                                     std::string_view body) = 0;
};

}  // namespace zefu_screenshot::platform
