#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/notifier.h"

namespace zefu_screenshot::platform::linux_x11 {

// Desktop notifications over org.freedesktop.Notifications (libnotify). The D-Bus call runs on
// a worker thread: with no daemon, bus activation can take the call's whole timeout.
std::expected<std::unique_ptr<Notifier>, std::string> make_libnotify_notifier(
    const std::string& app_name);

}  // namespace zefu_screenshot::platform::linux_x11
