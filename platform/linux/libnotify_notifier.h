#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/image.h"
#include "platform/notifier.h"

namespace zefu_screenshot::platform::linux_x11 {

// Desktop notifications over org.freedesktop.Notifications (libnotify). The D-Bus call runs on
// a worker thread: with no daemon, bus activation can take the call's whole timeout.
//
// The daemon is told whose notifications they are: the application's name, its desktop entry
// (the entry's file name without ".desktop"; empty: none) and its icon as pixels, which a daemon
// shows without looking anything up in an icon theme. The icon is copied.
struct NotificationSender {
  std::string app_name;
  std::string desktop_entry{};
  std::optional<ImageView> icon{};  // RGBA
};

std::expected<std::unique_ptr<Notifier>, std::string> make_libnotify_notifier(
    const NotificationSender& sender);

}  // namespace zefu_screenshot::platform::linux_x11
