#include "src/take_screenshot.h"

#include <algorithm>

#include "base/file_io.h"
#include "src/counter_file.h"

namespace zefu_screenshot {
namespace {

// The capture's pixels, cut to exactly width x height x 4 bytes; none when they hold fewer or
// the size does not fit in memory at all.
std::optional<platform::ImageView> whole_frame(const platform::ImageView& image) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(std::size_t{image.width}, std::size_t{image.height}, &bytes) ||
      __builtin_mul_overflow(bytes, std::size_t{4}, &bytes) || image.pixels.size() < bytes) {
    return std::nullopt;
  }
  platform::ImageView frame = image;
  frame.pixels = image.pixels.first(bytes);
  return frame;
}

// The name goes after the folder with a separator between them, whatever the name holds: a
// prefix beginning with "/" must not turn the path into one outside the save folder, as
// std::filesystem's operator/ would.
std::filesystem::path join_name(const std::filesystem::path& folder, const std::string& name) {
  std::string joined = folder.native();
  if (!joined.ends_with('/'))
    joined.push_back('/');
  return joined + name;
}

}  // namespace

std::string screenshot_file_name(std::uint32_t number, const AppSettings& settings) {
  std::string name = settings.naming_mode == "prefix" ? settings.prefix : std::string();
  return name + std::to_string(number) + ".png";
}

std::expected<SavedScreenshot, std::string> save_under_free_name(
    platform::ImageEncoder& encoder, const platform::ImageView& image,
    const std::filesystem::path& folder, const AppSettings& settings, std::uint32_t first_number,
    std::uint32_t limit, NewFile::Naming naming) {
  const std::string first_name = screenshot_file_name(first_number, settings);
  const std::filesystem::path first_path = join_name(folder, first_name);
  // A prefix may reach into a sub-folder; the file must lie in the target's own.
  auto file = NewFile::create(first_path.parent_path(), naming);
  if (!file)
    return std::unexpected("cannot save the file: " + file.error());
  if (auto saved = encoder.save_png(image, {file->fd(), first_path}); !saved)
    return std::unexpected(saved.error());

  limit = std::max<std::uint32_t>(limit, 1);
  std::uint32_t number = first_number;
  for (std::uint32_t attempt = 0; attempt < limit; ++attempt, ++number) {
    SavedScreenshot saved{.path = join_name(folder, screenshot_file_name(number, settings)),
                          .name = screenshot_file_name(number, settings),
                          .number = number};
    auto published = file->publish_without_replacing(saved.path);
    if (!published)
      return std::unexpected(published.error());
    if (*published == Publication::kPublished)
      return saved;
  }
  return std::unexpected("no free file name: " + first_path.string() + " and the " +
                         std::to_string(limit - 1) + " names after it are all taken");
}

std::expected<std::string, std::string> take_screenshot(platform::App& app, AppState& state) {
  const AppSettings settings = *state.settings.lock();
  auto counter = state.counter.lock();

  auto screens = app.screen_capture().screens();
  if (!screens)
    return std::unexpected(screens.error());
  if (screens->empty())
    return std::unexpected("No screen found");
  auto image = app.screen_capture().capture(screens->front());
  if (!image)
    return std::unexpected(image.error());

  if (settings.save_path.empty())
    return std::unexpected("请先设置保存目录");
  const std::filesystem::path folder(settings.save_path);
  // Checked before the folder is made: the system would make or use the one cut at the NUL.
  if (const auto first_path = join_name(folder, screenshot_file_name(*counter, settings));
      holds_nul(first_path)) {
    return std::unexpected(nul_error("cannot save the file", first_path));
  }
  if (auto created = create_folders(folder); !created)
    return std::unexpected(created.error());

  // The facility's own buffer goes to the encoder as it is: it stays valid until the next
  // capture, which cannot start while the counter lock is held.
  auto frame = whole_frame(*image);
  if (!frame)
    return std::unexpected("Failed to create image buffer");
  auto saved = save_under_free_name(app.image_encoder(), *frame, folder, settings, *counter);
  if (!saved)
    return std::unexpected(saved.error());

  *counter = saved->number + 1;  // wraps from 4294967295 to 0
  if (settings.counter_reset == "permanent")
    write_counter_file(*counter);
  if (settings.show_notification) {
    (void)app.notifier().show("ZEFU截图", "截图已保存: " + saved->name);
  }
  return saved->path.string();
}

}  // namespace zefu_screenshot
