#include "platform/linux/web_view_tuning.h"

#include <cstdlib>
#include <string>

namespace zefu_screenshot::platform::linux_x11 {

bool knob_enabled(std::string_view name) {
  const char* untuned = std::getenv("ZEFU_UNTUNED");
  if (!untuned)
    return true;
  std::string_view list = untuned;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    if (list.substr(0, comma) == name)
      return false;
    if (comma == std::string_view::npos)
      break;
    list.remove_prefix(comma + 1);
  }
  return true;
}

void tune_toolkit_before_start() {
  // GTK probes GLX at start-up for GL widgets, which the program has none of; the probe loads
  // the whole GL driver.
  if (knob_enabled("gdk-gl"))
    setenv("GDK_GL", "disable", 0);
  // The page's script is a few event handlers: the interpreter runs them as fast as a person
  // can tell, and without the JIT no process keeps executable code memory or compiler threads.
  // JavaScriptCore reads its options from JSC_-prefixed variables in every WebKit process.
  if (knob_enabled("jit"))
    setenv("JSC_useJIT", "false", 0);
  // Without compositing the web process draws into shared memory; the DMA-BUF renderer would
  // only open a GL display in this process to offer buffers nobody uses.
  if (knob_enabled("dmabuf"))
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

// Measured and left out: an ephemeral web context saves the network process about 2.5 MiB (no
// cookie or cache store), but WebKit writes no console message of an ephemeral page to standard
// output, and the page's "Failed to invoke" lines must reach standard error.
void tune_web_view_settings(WebKitSettings* settings) {
  // A static page gains nothing from GPU compositing; the compositor's buffers, its thread and
  // its GL contexts are most of the web process's memory.
  if (knob_enabled("compositing")) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace zefu_screenshot::platform::linux_x11
