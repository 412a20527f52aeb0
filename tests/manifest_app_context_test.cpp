/*
 * Builds the application context from a one-file asset table and pins what comes out: window,
 * identity, build, security and bundle settings, icon, asset source and command authority. Most
 * tests read a single context that is built on first use and shared as const, so they may run in
 * any order. The tests that set up or move a context build their own. The table, its path entry
 * and the compressed stream sit in function-local statics, because the context keeps pointing at
 * them instead of copying. One test also starts a Python child process and compares the icon with
 * a second decoding.
 */
#include "manifest/app_context.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "manifest/default_window_icon.h"

namespace zefu_screenshot::manifest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Static storage keeps the stream alive for the whole run, which the table built from it relies
// on.
const std::vector<std::uint8_t>& index_stream() {
  static const std::vector<std::uint8_t> stream = [] {
    const std::string_view content = "hi";
    // The encoder cannot enlarge its output buffer, so it starts at the worst-case size for the
    // input.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
    // Goes in as the capacity of the buffer and comes back as the number of bytes written, to
    // which the buffer is then cut.
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                          content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                          &size, out.data());
    out.resize(size);
    return out;
  }();
  return stream;
}

// Returns the same address at each call, so a test can tell by pointer whether a context refers to
// this table or to a copy.
const AssetFile* files() {
  static const AssetFile table[] = {{"/index.html", index_stream()}};
  return table;
}

// The span covers the single entry; the two empty lists mean no script hashes and no page hashes.
EmbeddedPageAssets small_table() {
  return {std::span(files(), 1), {}, {}};
}

// Built once, on the first call. A test that changes or moves a context must not use this one, or
// later tests would see the result.
const AppContext& context() {
  static const AppContext built = build_app_context(small_table());
  return built;
}

// With an empty window list at() throws, so the calling test fails instead of reading past the
// end.
const WindowDefinition& main_window() {
  return context().configuration.app.windows.at(0);
}

TEST(AppContext, HoldsOneWindowLabelledMain) {
  ASSERT_EQ(context().configuration.app.windows.size(), 1u);
  EXPECT_EQ(main_window().label, "main");
}

TEST(AppContext, MainWindowDefinition) {
  const WindowDefinition& w = main_window();
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url.app_path(), "index.html");
  EXPECT_EQ(w.url.external_url(), nullptr);
  EXPECT_EQ(w.title, "ZEFU截图");
  // Counts UTF-8 bytes, not characters: 4 for the Latin letters plus 2 times 3 for the Chinese
  // ones gives 10. Text in another encoding would fail here.
  EXPECT_EQ(w.title.size(), 10u);
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.x, std::nullopt);
  EXPECT_EQ(w.y, std::nullopt);
  EXPECT_EQ(w.width, 560);
  EXPECT_EQ(w.height, 710);
  EXPECT_EQ(w.min_width, 520);
  EXPECT_EQ(w.min_height, 670);
  EXPECT_EQ(w.max_width, std::nullopt);
  EXPECT_EQ(w.max_height, std::nullopt);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.maximizable);
  EXPECT_EQ(w.background_color, (Color{245, 245, 245, 255}));

  // Everything else is what the shell assumes for a setting left out.
  WindowDefinition rest = w;
  // The nine settings that differ are overwritten with their defaults in the copy, and then the
  // whole structs are compared. A setting that drifts from its default fails the test even if
  // nobody listed it. The label, create and url are not overwritten, so they have to equal the
  // defaults as they are.
  WindowDefinition defaults;
  rest.center = defaults.center;
  rest.width = defaults.width;
  rest.height = defaults.height;
  rest.min_width = defaults.min_width;
  rest.min_height = defaults.min_height;
  rest.resizable = defaults.resizable;
  rest.maximizable = defaults.maximizable;
  rest.title = defaults.title;
  rest.background_color = defaults.background_color;
  EXPECT_EQ(rest, defaults);
}

// The defaults themselves, as a table of the remaining settings.
TEST(AppContext, MainWindowSettingsLeftAtTheirDefaults) {
  const WindowDefinition& w = main_window();
  // Settings expected to be off are negated and carry a leading "!" in their name, so that one
  // check for true serves each row.
  const std::pair<const char*, bool> flags[] = {
      {"drag_drop_enabled", w.drag_drop_enabled},
      {"minimizable", w.minimizable},
      {"closable", w.closable},
      {"focus", w.focus},
      {"focusable", w.focusable},
      {"visible", w.visible},
      {"decorations", w.decorations},
      {"shadow", w.shadow},
      {"allow_link_preview", w.allow_link_preview},
      {"!fullscreen", !w.fullscreen},
      {"!transparent", !w.transparent},
      {"!maximized", !w.maximized},
      {"!always_on_bottom", !w.always_on_bottom},
      {"!always_on_top", !w.always_on_top},
      {"!visible_on_all_workspaces", !w.visible_on_all_workspaces},
      {"!content_protected", !w.content_protected},
      {"!skip_taskbar", !w.skip_taskbar},
      {"!hidden_title", !w.hidden_title},
      {"!accept_first_mouse", !w.accept_first_mouse},
      {"!incognito", !w.incognito},
      {"!zoom_hotkeys_enabled", !w.zoom_hotkeys_enabled},
      {"!browser_extensions_enabled", !w.browser_extensions_enabled},
      {"!use_https_scheme", !w.use_https_scheme},
      {"!javascript_disabled", !w.javascript_disabled},
      {"!disable_input_accessory_view", !w.disable_input_accessory_view},
  };
  // The name is printed on failure, since the line number is the same for all rows.
  for (const auto& [name, holds] : flags)
    EXPECT_TRUE(holds) << name;
  EXPECT_EQ(w.user_agent, std::nullopt);
  EXPECT_EQ(w.prevent_overflow, std::nullopt);
  EXPECT_EQ(w.window_classname, std::nullopt);
  EXPECT_EQ(w.theme, std::nullopt);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::kVisible);
  EXPECT_EQ(w.traffic_light_position, std::nullopt);
  EXPECT_EQ(w.tabbing_identifier, std::nullopt);
  EXPECT_EQ(w.additional_browser_args, std::nullopt);
  EXPECT_EQ(w.window_effects, std::nullopt);
  EXPECT_EQ(w.parent, std::nullopt);
  EXPECT_EQ(w.proxy_url, std::nullopt);
  EXPECT_EQ(w.devtools, std::nullopt);
  EXPECT_EQ(w.background_throttling, std::nullopt);
  EXPECT_EQ(w.data_directory, std::nullopt);
  EXPECT_EQ(w.data_store_identifier, std::nullopt);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::kDefault);
}

TEST(AppContext, IdentityAndPackage) {
  const AppConfiguration& c = context().configuration;
  EXPECT_EQ(c.product_name, "ZEFU截图");
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.identifier, "com.zefu.screenshot");
  EXPECT_EQ(c.schema, std::nullopt);
  EXPECT_EQ(c.main_binary_name, std::nullopt);

  const PackageDetails& p = context().package;
  EXPECT_EQ(p.name, "ZEFU截图");
  EXPECT_EQ(p.version, (SemanticVersion{0, 1, 0, "", ""}));
  // Empty pre-release and build parts must add no "-" or "+" to the text.
  EXPECT_EQ(p.version.to_string(), "0.1.0");
  EXPECT_EQ(p.authors, "you");
  EXPECT_EQ(p.description, "ZEFU截图 - 一个现代化的截图工具");
  // Again bytes: 10 for the name, 3 for " - " and 10 Chinese characters of 3 bytes each make 43.
  EXPECT_EQ(p.description.size(), 43u);
  EXPECT_EQ(p.package_name, "zefu-screenshot");
  // Three copies of the product name, each its own.
  EXPECT_NE(p.name.data(), c.product_name->data());
  // Equal text at different addresses: the earlier checks prove the contents match, these prove
  // the storage is separate.
  EXPECT_NE(p.name.data(), main_window().title.data());
  EXPECT_NE(c.product_name->data(), main_window().title.data());
}

TEST(AppContext, BuildSecurityAndBundleSettings) {
  const AppConfiguration& c = context().configuration;
  ASSERT_TRUE(c.build.dev_url.has_value());
  EXPECT_EQ(c.build.dev_url->text, "http://localhost:1420/");
  EXPECT_EQ(c.build.dev_url->scheme, "http");
  EXPECT_EQ(c.build.dev_url->host, "localhost");
  EXPECT_EQ(c.build.dev_url->port, 1420);
  EXPECT_EQ(c.build.dev_url->path, "/");
  EXPECT_EQ(c.build.frontend_dist, std::filesystem::path("../dist"));
  // Path comparison works element by element, so "..//dist" would also equal "../dist". The length
  // of 7 pins the exact spelling.
  EXPECT_EQ(c.build.frontend_dist->native().size(), 7u);
  // Clears the two settings checked above in a copy; what is left must equal a default-constructed
  // value, which covers the fields not named here.
  BuildSettings build_rest = c.build;
  build_rest.dev_url.reset();
  build_rest.frontend_dist.reset();
  EXPECT_EQ(build_rest, BuildSettings{});

  EXPECT_EQ(c.app.security, SecuritySettings{});
  EXPECT_EQ(c.app.security.csp, std::nullopt);
  EXPECT_FALSE(c.app.security.freeze_prototype);
  EXPECT_FALSE(c.app.security.asset_protocol.enable);
  EXPECT_TRUE(std::holds_alternative<PlainPattern>(c.app.security.pattern));
  // Compares with a full variant, so that both the alternative (bool, not a list) and its value
  // are checked.
  EXPECT_EQ(c.app.security.dangerous_disable_asset_csp_modification,
            (std::variant<bool, std::vector<std::string>>(false)));
  EXPECT_EQ(c.app.tray_icon, std::nullopt);
  EXPECT_FALSE(c.app.with_global_api);
  EXPECT_FALSE(c.app.macos_private_api);
  EXPECT_FALSE(c.app.enable_gtk_app_id);
  EXPECT_THAT(c.plugins, IsEmpty());

  const BundleSettings& b = c.bundle;
  EXPECT_FALSE(b.active);
  EXPECT_THAT(b.icon, ElementsAre("icons/icon.ico"));
  // Both the chosen install mode and its silent flag have to match; another alternative would be
  // unequal whatever it held.
  EXPECT_EQ(b.windows.webview_install_mode,
            WebviewInstallMode(DownloadBootstrapper{.silent = true}));
  EXPECT_FALSE(std::holds_alternative<FixedRuntime>(b.windows.webview_install_mode));
  EXPECT_TRUE(b.windows.allow_downgrades);
  EXPECT_EQ(b.linux_packages.rpm.release, "1");
  EXPECT_EQ(b.linux_packages.rpm.epoch, 0u);
  EXPECT_EQ(b.macos.minimum_system_version, "10.13");
  EXPECT_EQ(b.macos.dmg.window_size, (LogicalSize{660, 400}));
  EXPECT_EQ(b.macos.dmg.app_position, (LogicalPosition{180, 170}));
  EXPECT_EQ(b.macos.dmg.application_folder_position, (LogicalPosition{480, 170}));
  EXPECT_EQ(b.ios.minimum_system_version, "14.0");
  EXPECT_EQ(b.android.min_sdk_version, 24u);
  EXPECT_EQ(b.android.version_code, std::nullopt);
  EXPECT_EQ(b.publisher, std::nullopt);
  EXPECT_EQ(b.license, std::nullopt);
}

TEST(AppContext, IconsAndScripts) {
  EXPECT_EQ(context().application_icon, std::nullopt);
  EXPECT_FALSE(context().tray_image.has_value());
  EXPECT_EQ(context().plugin_scripts, std::nullopt);
  // Has to stop the test when there is no icon, because the next line dereferences it.
  ASSERT_TRUE(context().window_icon.has_value());
  const IconImage& icon = *context().window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels of 4 bytes each, that is 4096.
  EXPECT_EQ(icon.pixels().size(), 4096u);
  // Refers to the constant data; not a copy.
  ASSERT_TRUE(std::holds_alternative<std::span<const std::uint8_t>>(icon.rgba));
  // Comparing addresses shows that the span refers to the constant array itself.
  EXPECT_EQ(icon.pixels().data(), default_window_icon_rgba().data());
}

// PIL reads icons/icon.ico on its own; the build's converter must agree with it byte for byte.
TEST(AppContext, WindowIconIsThe32PixelImageOfTheIconFile) {
  // Two steps up from this source file lead to the directory that holds icons, so the test needs
  // the source tree at the place it was compiled from.
  const auto ico = std::filesystem::path(__FILE__).parent_path().parent_path() / "icons/icon.ico";
  ASSERT_TRUE(std::filesystem::exists(ico)) << ico;
  // The script picks the 32 by 32 image out of the icon file, converts it to RGBA and writes the
  // bare bytes to standard output, with no header to skip.
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "im = Image.open(sys.argv[1]).ico.getimage((32, 32)).convert('RGBA'); "
      "sys.stdout.buffer.write(im.tobytes())\" '" +
      ico.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::uint8_t> decoded;
  std::uint8_t buffer[4096];
  // Reads until fread returns 0, adding just the n bytes received, so the output may arrive in
  // pieces of any size.
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
    decoded.insert(decoded.end(), buffer, buffer + n);
  }
  // Comes after the pipe is drained, so the child could finish writing. pclose waits for it and
  // gives its exit status, which is not zero if Python or the import fails.
  ASSERT_EQ(pclose(pipe), 0) << "the decoder failed";
  // Guards the comparison below, which is given no end for the decoded bytes and would read past
  // them if they were fewer.
  ASSERT_EQ(decoded.size(), 4096u);
  auto pixels = context().window_icon->pixels();
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded.begin()));

  // And it is the picture: transparent corners, a black face, grey eyes.
  auto at = [&](int x, int y) { return pixels.subspan(std::size_t(y * 32 + x) * 4, 4); };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_EQ(at(x, y)[3], 0);
  EXPECT_EQ(at(16, 24)[3], 255);
  EXPECT_LT(at(16, 24)[0], 40);
  // The two points mirror each other across the picture, since 31 - 11 = 20. Grey means equal red,
  // green and blue, here between 61 and 139.
  for (auto [x, y] : {std::pair{11, 17}, {20, 17}}) {
    EXPECT_EQ(at(x, y)[3], 255);
    EXPECT_GT(at(x, y)[0], 60);
    EXPECT_LT(at(x, y)[0], 140);
    EXPECT_EQ(at(x, y)[0], at(x, y)[1]);
    EXPECT_EQ(at(x, y)[1], at(x, y)[2]);
  }
}

TEST(AppContext, AssetSourceServesTheTableItWasGiven) {
  // A context of its own, so that the setup call does not touch the shared one.
  AppContext built = build_app_context(small_table());
  ASSERT_NE(built.asset_source, nullptr);
  built.asset_source->setup();
  // The same address proves that the source serves the caller's table, which must therefore
  // outlive it.
  EXPECT_EQ(built.asset_source->assets().files.data(), files());
  auto index = built.asset_source->get("/index.html");
  ASSERT_TRUE(index.has_value());
  // The stored bytes are compressed, so getting "hi" back shows that the content is decoded on the
  // way out.
  EXPECT_EQ(std::string(index->begin(), index->end()), "hi");
  EXPECT_FALSE(built.asset_source->get("/nothing.html").has_value());
}

TEST(AppContext, CarriesTheCommandAuthority) {
  // These totals change whenever a manifest or a granted command is added or removed, and have to
  // be updated with it.
  EXPECT_EQ(context().command_authority.manifests().size(), 14u);
  EXPECT_EQ(context().command_authority.allowed_commands().size(), 113u);
}

TEST(AppContext, TwoBuildsAreEqualAndMovable) {
  AppContext again = build_app_context(small_table());
  EXPECT_EQ(again.configuration, context().configuration);
  EXPECT_EQ(again.package, context().package);
  EXPECT_EQ(again.command_authority.manifests(), context().command_authority.manifests());
  EXPECT_EQ(again.command_authority.allowed_commands(),
            context().command_authority.allowed_commands());
  // Compares pixel values, not addresses. The asset source is left out of these comparisons, as
  // each context owns its own.
  EXPECT_TRUE(std::ranges::equal(again.window_icon->pixels(), context().window_icon->pixels()));

  // Taken before the move, because the moved-from context gives its pointer away. The source
  // itself stays at the same address, so pointers to it survive a move of the context.
  const AssetSource* source = again.asset_source.get();
  AppContext moved = std::move(again);
  EXPECT_EQ(moved.asset_source.get(), source);
  EXPECT_EQ(moved.configuration.app.windows.at(0).label, "main");
}

}  // namespace
}  // namespace zefu_screenshot::manifest
