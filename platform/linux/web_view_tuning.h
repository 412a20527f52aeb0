#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace zefu_screenshot::platform::linux_x11 {

// The toolkit and the web view set up for what the program shows: one small static page that
// stays alive, hidden, for weeks. Each choice ("knob") is measured by the bench, which can leave
// knobs out by name through ZEFU_UNTUNED (a comma-separated list) to show what each one saves.

// Switches that GTK and WebKit read from the environment when they start; call before gtk_init,
// while the process has one thread. A value the user has set already is kept.
void tune_toolkit_before_start();

// Settings of each web view that shows one of the program's pages.
void tune_web_view_settings(WebKitSettings* settings);

// Whether a knob is in force (not named in ZEFU_UNTUNED).
bool knob_enabled(std::string_view name);

}  // namespace zefu_screenshot::platform::linux_x11
