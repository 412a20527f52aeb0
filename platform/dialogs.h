#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zefu_screenshot::platform {

class Window;

// Native dialogs, modal to the window they are opened for. They answer through `done` once the
// user has closed them (on the main thread), so the main loop keeps running meanwhile.
class Dialogs {
 public:
  using FolderResult = std::expected<std::optional<std::string>, std::string>;  // none: cancelled
  using MessageResult = std::expected<void, std::string>;

  virtual ~Dialogs() = default;
  virtual void pick_folder(Window& parent, std::function<void(FolderResult)> done) = 0;
  virtual void message(Window& parent, std::string_view text,
                       std::function<void(MessageResult)> done) = 0;
};

}  // namespace zefu_screenshot::platform
