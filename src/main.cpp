#include <cstdio>

#include "src/counter_file.h"
#include "src/data_folder.h"
#include "src/settings_file.h"

using namespace zefu_screenshot;

int main() {
  std::uint32_t counter = read_counter_file();
  AppSettings settings = load_settings();
  auto folder = data_folder();
  std::fprintf(stderr, "data folder: %s\nnext number: %u\nsettings: %s\n",
               folder ? folder->c_str() : "(none)", counter,
               settings_to_json(settings).value_or("?").c_str());
  return 0;
}
