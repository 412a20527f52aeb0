#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "platform/global_hotkeys.h"
#include "platform/notifier.h"
#include "platform/screen_capture.h"

namespace zefu_screenshot::platform {

// Stand-ins for a service that could not be opened (no X connection of its own, plugin not
// installed): every request fails with the reason, so the rest of the program keeps working.
class UnavailableHotkeys : public GlobalHotkeys {
 public:
  explicit UnavailableHotkeys(std::string reason) : reason_(std::move(reason)) {}

 protected:
  std::expected<void, std::string> register_hotkey_impl(const HotkeyCombo&) override {
    return std::unexpected(reason_);
  }
  std::expected<void, std::string> unregister_all_impl() override {
    return std::unexpected(reason_);
  }

 private:
  std::string reason_;
};

class UnavailableScreenCapture : public ScreenCapture {
 public:
  explicit UnavailableScreenCapture(std::string reason) : reason_(std::move(reason)) {}

 protected:
  std::expected<std::vector<Screen>, std::string> screens_impl() override {
    return std::unexpected(reason_);
  }
  std::expected<ImageView, std::string> capture_impl(const Screen&) override {
    return std::unexpected(reason_);
  }

 private:
  std::string reason_;
};

class UnavailableNotifier : public Notifier {
 public:
  explicit UnavailableNotifier(std::string reason) : reason_(std::move(reason)) {}

 protected:
  std::expected<void, std::string> show_impl(std::string_view, std::string_view) override {
    return std::unexpected(reason_);
  }

 private:
  std::string reason_;
};

}  // namespace zefu_screenshot::platform
