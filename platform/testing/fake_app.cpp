/*
 * An in-memory application for tests: it keeps windows by label, offers a generated icon and
 * records emitted events, unless a test sets emit_failure, which is then returned and nothing
 * recorded.
 */
#include "platform/testing/fake_app.h"

namespace zefu_screenshot::platform::testing {

namespace {
constexpr std::uint32_t kIconSize = 32;
}

FakeApp::FakeApp() {
  icon_pixels.emplace(std::size_t{kIconSize} * kIconSize * 4);
  // The cast wraps modulo 256: byte 9 is 279 - 256 = 23.
  for (std::size_t i = 0; i < icon_pixels->size(); ++i) {
    (*icon_pixels)[i] = static_cast<std::uint8_t>(i * 31);
  }
}

FakeWindow* FakeApp::window(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

FakeWindow& FakeApp::add_window(const std::string& label, bool has_webview) {
  auto& slot = windows_[label];
  // Adding a label again destroys its earlier window, so references to that one become invalid.
  slot = std::make_unique<FakeWindow>(label, has_webview);
  return *slot;
}

std::optional<ImageView> FakeApp::default_window_icon() {
  if (!icon_pixels)
    return std::nullopt;
  return ImageView{kIconSize, kIconSize, PixelLayout::kRgba, *icon_pixels};
}

std::expected<void, std::string> FakeApp::emit_impl(std::string_view event,
                                                    const nlohmann::json& payload) {
  if (emit_failure)
    return std::unexpected(*emit_failure);
  emitted.push_back({std::string(event), payload});
  return {};
}

}  // namespace zefu_screenshot::platform::testing
