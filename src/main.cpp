#include "platform/linux/gtk_app_builder.h"
#include "src/start_up.h"
#include "ui/compiled_page_assets.h"

// The one place that picks the real platform.
int main() {
  zefu_screenshot::platform::linux_x11::GtkAppBuilder builder;
  return zefu_screenshot::run_app(builder, zefu_screenshot::manifest::compiled_page_assets());
}
