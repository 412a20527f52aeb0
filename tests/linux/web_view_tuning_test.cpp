/*
 * Checks how ZEFU_UNTUNED switches single tunings off, and what the tunings do to the process
 * environment and to a WebKitSettings object. The fixture clears the variables around each test; a
 * test then sets what it needs, calls a tuning function and reads the result back. No web view is
 * created here.
 */
#include "platform/linux/web_view_tuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// The switches the tuning may set, cleared around each test so that none leaks into the next.
const std::vector<std::string> kVariables = {"ZEFU_UNTUNED", "GDK_GL", "JSC_useJIT",
                                             "WEBKIT_DISABLE_DMABUF_RENDERER"};

class WebViewTuningTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (const std::string& name : kVariables)
      unsetenv(name.c_str());
  }
  static std::string value(const char* name) {
    // A std::string cannot be built from the null that getenv returns for a missing variable, and
    // the placeholder tells unset apart from empty.
    const char* text = std::getenv(name);
    return text ? text : "(unset)";
  }
};

TEST_F(WebViewTuningTest, AKnobIsOffOnlyWhenNamedWholeInTheList) {
  struct Case {
    const char* untuned;  // nullptr: ZEFU_UNTUNED unset
    const char* knob;
    bool enabled;
  };
  // Names match as whole items between commas and by case: "jitter", "ji" and "JIT" leave jit on,
  // and the empty items in ",jit," do no harm.
  const Case cases[] = {
      {nullptr, "jit", true},       {"", "jit", true},
      {"jit", "jit", false},        {"gdk-gl,jit", "jit", false},
      {"jit,gdk-gl", "jit", false}, {",jit,", "jit", false},
      {"jitter", "jit", true},      {"ji", "jit", true},
      {"gdk-gl", "jit", true},      {"JIT", "jit", true},
  };
  for (const Case& c : cases) {
    if (c.untuned)
      setenv("ZEFU_UNTUNED", c.untuned, 1);
    else
      unsetenv("ZEFU_UNTUNED");
    EXPECT_EQ(knob_enabled(c.knob), c.enabled)
        << "ZEFU_UNTUNED=" << (c.untuned ? c.untuned : "(unset)") << " knob " << c.knob;
  }
}

TEST_F(WebViewTuningTest, SwitchesAreSetBeforeTheToolkitStartsAndAUsersValueIsKept) {
  setenv("GDK_GL", "always", 1);
  tune_toolkit_before_start();
  EXPECT_EQ(value("GDK_GL"), "always");
  EXPECT_EQ(value("JSC_useJIT"), "false");
  EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
}

TEST_F(WebViewTuningTest, AKnobLeftOutSetsNothing) {
  setenv("ZEFU_UNTUNED", "gdk-gl,jit,dmabuf", 1);
  tune_toolkit_before_start();
  EXPECT_EQ(value("GDK_GL"), "(unset)");
  EXPECT_EQ(value("JSC_useJIT"), "(unset)");
  EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), "(unset)");
}

TEST_F(WebViewTuningTest, TheWebViewNeverCompositesUnlessTheKnobIsLeftOut) {
  // The tuned case has to run first, since ZEFU_UNTUNED stays set until TearDown.
  for (bool left_out : {false, true}) {
    if (left_out)
      setenv("ZEFU_UNTUNED", "compositing", 1);
    WebKitSettings* settings = webkit_settings_new();
    // Taken from the fresh object, so the left-out case holds whatever the library's default is.
    const WebKitHardwareAccelerationPolicy before =
        webkit_settings_get_hardware_acceleration_policy(settings);
    tune_web_view_settings(settings);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
              left_out ? before : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_object_unref(settings);
  }
}

}  // namespace
}  // namespace zefu_screenshot::platform::linux_x11
