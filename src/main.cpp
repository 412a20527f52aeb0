/*
 * Runs the application on the X11 platform; run_app's result is the exit status.
 */
#include "platform/linux/platform_loader.h"
#include "src/start_up.h"
#include "ui/compiled_page_assets.h"

int main() {
  auto platform = zefu_screenshot::platform::linux_x11::load_platform();
  return zefu_screenshot::run_app(*platform, zefu_screenshot::manifest::compiled_page_assets());
}
