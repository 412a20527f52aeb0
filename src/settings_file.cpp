/*
 * Loads and saves the settings record as one JSON file in the data folder. Loading is all or
 * nothing: one bad field gives the defaults for the whole record.
 */
#include "src/settings_file.h"

#include "base/fatal.h"
#include "base/file_io.h"
#include "src/data_folder.h"
#include "src/unicode_text.h"

namespace zefu_screenshot {

AppSettings load_settings() {
  auto folder = data_folder();
  if (!folder)
    return default_settings();
  auto text = read_regular_file(*folder / kSettingsFileName);
  if (!text || !is_valid_utf8(*text))
    return default_settings();
  auto settings = settings_from_json(*text);
  return settings ? *settings : default_settings();
}

void write_settings_file(const AppSettings& settings) {
  auto folder = data_folder();
  if (!folder)
    return;
  (void)create_folders(*folder);
  // Serialised before the file is touched, so a record that cannot be written leaves the old file
  // intact.
  auto text = settings_to_json(settings);
  if (!text)
    fatal("the settings cannot be written as JSON: " + text.error());
  (void)replace_file_atomically(*folder / kSettingsFileName, *text);
}

}  // namespace zefu_screenshot
