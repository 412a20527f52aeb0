// Times the stages of a capture in one process: grab, convert + filter, compress, write; for
// the program's encoder at several settings and for libpng. Prints one JSON object a line for
// bench/run to tabulate. Every configuration's file is decoded and compared with the frame.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <png.h>
#include <nlohmann/json.hpp>

#include "bench/libpng_stages.h"
#include "bench/png_file.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/png/parallel_png_encoder.h"
#include "platform/png/png_rows.h"
#include "platform/screen_capture.h"

namespace zefu_screenshot::bench {
namespace {

using Clock = std::chrono::steady_clock;
using platform::DeflateEngine;
using platform::DeflateStrategy;
using platform::ImageView;
using platform::PixelLayout;
using platform::PngFilter;

// Keeps the fraction: 1,500,000 ns becomes 1.5.
double ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The text goes into both the configuration's name and its JSON "filter" setting, so changing a
// word here changes the printed labels. The "?" is reached only by a value outside the
// enumeration.
const char* filter_name(PngFilter filter) {
  switch (filter) {
    case PngFilter::kNone:
      return "None";
    case PngFilter::kSub:
      return "Sub";
    case PngFilter::kUp:
      return "Up";
    case PngFilter::kAverage:
      return "Average";
    case PngFilter::kPaeth:
      return "Paeth";
    case PngFilter::kAdaptive:
      return "adaptive";
  }
  return "?";
}

struct StageTimes {
  // An empty stage was not timed apart from the others. measure() then adds no sample for it, so
  // its array in the output stays empty instead of holding zeros.
  std::optional<double> convert_filter, compress, write;
  nlohmann::json choices = nullptr;  // which way the strips were kept in
};

// NOLINTNEXTLINE(bugprone-exception-escape): clang-tidy 16 follows a throw into json's move.
struct Config {
  // One encoder setup with its results. name, settings and save are fixed when it is built;
  // everything below save belongs to the frame source being measured and is reset by measure().
  std::string name;
  nlohmann::json settings;
  std::function<std::expected<StageTimes, std::string>(const ImageView&,
                                                       const std::filesystem::path&)>
      save;
  std::vector<double> grab, convert_filter, compress, write, total;
  std::uintmax_t bytes = 0;
  nlohmann::json choices = nullptr;
  // Empty while all is well. The first error put here takes the configuration out of the remaining
  // rounds for this source.
  std::string failure;
};

// Where the frames come from: the X server, or a picture given with --frame, in the X server's
// pixel order.
class FrameSource {
 public:
  static std::expected<FrameSource, std::string> open(const std::optional<std::string>& picture) {
    FrameSource source;
    if (picture) {
      auto image = read_png(*picture);
      if (!image)
        return std::unexpected(image.error());
      source.width_ = image->width;
      source.height_ = image->height;
      source.bgrx_.resize(image->pixels.size());
      // The decoded RGBA pixels are turned round to BGRX: R 10, G 20, B 30, A 255 is stored as 30,
      // 20, 10, 0. The alpha is dropped, and the later check compares against this stored frame,
      // not the picture file.
      for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        source.bgrx_[i] = image->pixels[i + 2];
        source.bgrx_[i + 1] = image->pixels[i + 1];
        source.bgrx_[i + 2] = image->pixels[i];
        source.bgrx_[i + 3] = 0;
      }
      return source;
    }
    auto capture = platform::linux_x11::X11ScreenCapture::open();
    if (!capture)
      return std::unexpected(capture.error());
    auto screens = (*capture)->screens();
    if (!screens)
      return std::unexpected(screens.error());
    if (screens->empty())
      return std::unexpected("no screen");
    source.screen_ = screens->front();
    source.capture_ = std::move(*capture);
    return source;
  }

  // capture_ doubles as the mark of the kind of source: open() sets it for the screen and leaves
  // it null for a picture.
  bool live() const { return capture_ != nullptr; }

  // For a picture this only wraps bgrx_ in a view, without copying, so the view must not outlive
  // the source.
  std::expected<ImageView, std::string> grab() {
    if (capture_)
      return capture_->capture(screen_);
    return ImageView{width_, height_, PixelLayout::kBgrx, bgrx_};
  }

 private:
  std::unique_ptr<platform::ScreenCapture> capture_;
  platform::Screen screen_;
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> bgrx_;
};

// Builds the pixels a correct PNG must decode to. The frame must have no padding between rows,
// since each is taken as width * 4 bytes: at width 1920, row 2 starts at byte 15360.
std::vector<std::uint8_t> expected_rgba(const ImageView& frame) {
  std::vector<std::uint8_t> rgba(frame.pixels.size());
  const std::size_t row_bytes = std::size_t{frame.width} * 4;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    platform::to_rgba_row(frame.pixels.data() + y * row_bytes, frame.layout, frame.width,
                          rgba.data() + y * row_bytes);
  }
  return rgba;
}

const char* strategy_name(DeflateStrategy strategy) {
  switch (strategy) {
    case DeflateStrategy::kDefault:
      return "default";
    case DeflateStrategy::kFiltered:
      return "filtered";
    case DeflateStrategy::kRle:
      return "RLE";
  }
  return "?";
}

Config parallel(const std::shared_ptr<platform::ParallelPngEncoder>& encoder, std::string name,
                nlohmann::json settings) {
  Config config;
  // The count comes from the encoder, not from the caller's request, so ours(0) is labelled with
  // what the encoder reports: with threads() at 8 the name is "program's choice 8T".
  config.name = std::move(name) + " " + std::to_string(encoder->threads()) + "T";
  config.settings = std::move(settings);
  config.settings["threads"] = encoder->threads();
  // std::function needs a copyable callable, so the encoder is held by shared_ptr. The captured
  // copy keeps it alive for all rounds, which also leaves its construction out of the timings.
  config.save = [encoder](
                    const ImageView& image,
                    const std::filesystem::path& path) -> std::expected<StageTimes, std::string> {
    auto saved = encoder->save_png(image, path);
    if (!saved)
      return std::unexpected(saved.error());
    // Both calls report on the latest save, so they must come after save_png() and before the next
    // one.
    const auto times = encoder->last_stage_times();
    const auto kept = encoder->last_choices();
    // The encoder filters while it deflates and writes: "compress" holds all three up to the
    // last strip, "write" the rest of the file.
    return StageTimes{std::nullopt, ms(times.encode), ms(times.finish),
                      nlohmann::json{{"runs", kept.runs},
                                     {"fast", kept.fast},
                                     {"matches", kept.matches},
                                     {"fixed", kept.fixed}}};
  };
  return config;
}

// The program's own way.
Config ours(unsigned threads) {
  return parallel(std::make_shared<platform::ParallelPngEncoder>(threads), "program's choice",
                  {{"encoder", "parallel"}, {"method", "choice"}});
}

// One method for every strip.
Config fixed(PngFilter filter, DeflateEngine engine, int level,
             DeflateStrategy strategy = DeflateStrategy::kDefault) {
  const platform::PngMethod method{filter, engine, level, strategy};
  const bool isal = engine == DeflateEngine::kIsal;
  // igzip has no strategy in its name, and RLE has no level. Zlib at level 4 with Paeth gives
  // "zlib default L4 Paeth", igzip at 1 with Up gives "igzip L1 Up", and RLE with adaptive gives
  // "zlib RLE adaptive"; parallel() then adds the thread count. The settings still carry level and
  // strategy in each case.
  std::string name = std::string(isal ? "igzip" : "zlib") +
                     (isal ? "" : std::string(" ") + strategy_name(strategy)) +
                     (strategy == DeflateStrategy::kRle ? "" : " L" + std::to_string(level)) + " " +
                     filter_name(filter);
  return parallel(std::make_shared<platform::ParallelPngEncoder>(method), std::move(name),
                  {{"encoder", "parallel"},
                   {"method", "fixed"},
                   {"engine", isal ? "igzip" : "zlib"},
                   {"level", level},
                   {"filter", filter_name(filter)},
                   {"strategy", strategy_name(strategy)}});
}

Config libpng(int level, int filters, const std::string& filters_name) {
  // One LibpngStages serves all rounds. filters is a mask of libpng's filter flags and
  // filters_name only its label; nothing compares the two, so they must be changed together.
  auto stages = std::make_shared<LibpngStages>(level, filters);
  Config config;
  config.name = "libpng L" + std::to_string(level) + " " + filters_name;
  config.settings = {{"encoder", "libpng"}, {"level", level}, {"filter", filters_name}};
  config.save = [stages](
                    const ImageView& image,
                    const std::filesystem::path& path) -> std::expected<StageTimes, std::string> {
    auto times = stages->save(image, path);
    if (!times)
      return std::unexpected(times.error());
    // libpng filters while it compresses: its filter time is inside "compress".
    return StageTimes{ms(times->convert), ms(times->compress), ms(times->write)};
  };
  return config;
}

// Times every configuration on one frame source and prints a line per configuration.
void measure(FrameSource& source, const std::string& frame_name, std::vector<Config>& configs,
             const std::filesystem::path& out, int runs) {
  // The configurations are used again for each frame source. Without this, samples of two sources
  // would mix and an old failure would keep a configuration from running.
  for (Config& config : configs) {
    config.grab.clear(), config.convert_filter.clear(), config.compress.clear();
    config.write.clear(), config.total.clear();
    config.bytes = 0, config.choices = nullptr, config.failure.clear();
  }
  // Runs alternate between the configurations, so that a slow moment of the machine falls on
  // all of them alike.
  for (int round = 0; round < runs; ++round) {
    for (std::size_t index = 0; index < configs.size(); ++index) {
      Config& config = configs[index];
      if (!config.failure.empty())
        continue;
      // The index keeps the configurations' files apart; later rounds and sources overwrite them.
      const std::filesystem::path path = out / ("stage-" + std::to_string(index) + ".png");
      // From here to the reading of end, only the grab and the save may stand: anything added
      // between is counted in the total.
      const auto start = Clock::now();
      auto frame = source.grab();
      const auto grabbed = Clock::now();
      if (!frame) {
        config.failure = frame.error();
        continue;
      }
      auto times = config.save(*frame, path);
      const auto end = Clock::now();
      if (!times) {
        config.failure = times.error();
        continue;
      }
      // A stored picture is not grabbed, so grab_ms stays empty for it, though the wrapping is
      // still part of the total.
      if (source.live())
        config.grab.push_back(ms(grabbed - start));
      if (times->convert_filter)
        config.convert_filter.push_back(*times->convert_filter);
      if (times->compress)
        config.compress.push_back(*times->compress);
      if (times->write)
        config.write.push_back(*times->write);
      config.total.push_back(ms(end - start));
      config.choices = times->choices;
      // The check comes after end was read, so decoding is in no sample. It runs in the first
      // round only; a mismatch leaves that round's samples in place but stops the later rounds.
      if (round == 0) {
        auto decoded = read_png(path);
        if (!decoded) {
          config.failure = decoded.error();
        } else if (decoded->width != frame->width || decoded->height != frame->height ||
                   decoded->pixels != expected_rgba(*frame)) {
          config.failure = "decoded pixels differ from the frame";
        }
      }
      // Reached after a failed check too, so such a line still has a size. The last round's value
      // is printed.
      config.bytes = std::filesystem::file_size(path);
    }
  }

  for (const Config& config : configs) {
    nlohmann::json line = config.settings;
    line["frame"] = frame_name;
    line["name"] = config.name;
    line["grab_ms"] = config.grab;
    line["convert_filter_ms"] = config.convert_filter;
    line["compress_ms"] = config.compress;
    line["write_ms"] = config.write;
    line["total_ms"] = config.total;
    line["bytes"] = config.bytes;
    line["choices"] = config.choices;
    // False for any failure, be it the grab, the save, the decoding or the comparison; "failure"
    // says which.
    line["exact"] = config.failure.empty();
    if (!config.failure.empty())
      line["failure"] = config.failure;
    std::cout << line.dump() << std::endl;
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> pictures;
  std::filesystem::path out = "bench-out";
  int runs = 9;
  bool sweep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that takes a value matches only when another argument follows, so a trailing
    // --runs falls through to the usage text and exit code 2.
    if (arg == "--frame" && i + 1 < argc) {
      pictures.push_back(argv[++i]);
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else if (arg == "--sweep") {
      sweep = true;
    } else {
      std::cerr << "usage: " << argv[0]
                << " [--frame PICTURE.png]... [--out DIR] [--runs N] [--sweep]\n"
                   "  Without --frame the frames are grabbed from the X server; each --frame\n"
                   "  is measured on its own, named by its file name.\n";
      return 2;
    }
  }
  // All sources are opened before the first measurement, so an unreadable picture ends the program
  // with code 1 before any result is printed.
  std::vector<std::pair<std::string, FrameSource>> sources;
  if (pictures.empty()) {
    auto source = FrameSource::open(std::nullopt);
    if (!source) {
      std::cerr << "frame: " << source.error() << "\n";
      return 1;
    }
    sources.emplace_back("screen", std::move(*source));
  }
  for (const std::string& picture : pictures) {
    auto source = FrameSource::open(picture);
    if (!source) {
      std::cerr << "frame " << picture << ": " << source.error() << "\n";
      return 1;
    }
    sources.emplace_back(std::filesystem::path(picture).stem().string(), std::move(*source));
  }
  std::filesystem::create_directories(out);

  std::vector<Config> configs;
  configs.push_back(libpng(6, PNG_ALL_FILTERS, "all filters"));
  configs.push_back(ours(0));
  // --sweep adds 18 to the two standard configurations: one for libpng, six for each of two
  // filters, one for Paeth and four thread counts.
  if (sweep) {
    configs.push_back(libpng(1, PNG_FILTER_SUB, "Sub"));
    // The ways the program's choice is made of, alone, and the settings it was chosen over.
    for (PngFilter filter : {PngFilter::kUp, PngFilter::kAdaptive}) {
      configs.push_back(fixed(filter, DeflateEngine::kZlib, 1, DeflateStrategy::kRle));
      configs.push_back(fixed(filter, DeflateEngine::kIsal, 1));
      for (int level : {4, 5, 6})
        configs.push_back(fixed(filter, DeflateEngine::kZlib, level));
      configs.push_back(fixed(filter, DeflateEngine::kZlib, 4, DeflateStrategy::kFiltered));
    }
    configs.push_back(fixed(PngFilter::kPaeth, DeflateEngine::kZlib, 4));
    for (unsigned threads : {1u, 2u, 4u, 8u})
      configs.push_back(ours(threads));
  }
  // The same configurations serve the sources in turn. A configuration's failure is reported in
  // its line and does not change the exit code.
  for (auto& [name, source] : sources)
    measure(source, name, configs, out, runs);
  return 0;
}

}  // namespace
}  // namespace zefu_screenshot::bench

int main(int argc, char** argv) {
  return zefu_screenshot::bench::run(argc, argv);
}
