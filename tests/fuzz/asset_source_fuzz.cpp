// The page-asset lookup over any path, and the stored-stream decoder over any bytes. The first
// byte chooses: odd, the rest is a path looked up in a small table; even, the rest is the stored
// stream of one file of that table.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <array>

#include "fuzz_support.h"
#include "manifest/asset_source.h"

using namespace zefu_screenshot;
using namespace zefu_screenshot::manifest;
using fuzz::require;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t kLargestOutput = 64 << 20;

Bytes compress(std::string_view content) {
  Bytes out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                        reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data());
  out.resize(size);
  return out;
}

struct Entry {
  std::string_view path;
  std::string_view content;
  Bytes stored;
};

std::array<Entry, 4>& entries() {
  static std::array<Entry, 4> table = [] {
    std::array<Entry, 4> made = {{
        {"/assets/index-4f2a.js", "export const page = 'settings';\n", {}},
        {"/favicon.ico", "", {}},
        {"/index.html", "<!doctype html><title>设置</title><script src=/assets/index-4f2a.js>", {}},
        {"/index.html.br", "not the page", {}},
    }};
    for (Entry& entry : made)
      entry.stored = compress(entry.content);
    return made;
  }();
  return table;
}

// Decodes into a caller's buffer, the decoder's other output path; none when the stream is not
// exactly one whole stream, "too large" when it would grow past the limit.
enum class Decoded { kValue, kNone, kTooLarge };
Decoded reference_decode(const Bytes& stream, Bytes& out) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  Decoded verdict = Decoded::kNone;
  std::uint8_t chunk[65536];
  for (;;) {
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
    if (out.size() > kLargestOutput) {
      verdict = Decoded::kTooLarge;
      break;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
      continue;
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0)
      verdict = Decoded::kValue;
    break;
  }
  BrotliDecoderDestroyInstance(decoder);
  return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  Bytes fuzzed(data + 1, data + size);
  bool path_mode = (data[0] & 1) != 0;

  std::vector<AssetFile> files;
  for (const Entry& entry : entries())
    files.push_back({entry.path, entry.stored});
  // In the path mode one entry holds bytes that are no stream at all.
  static const Bytes kNotAStream = {'n', 'o', 't', ' ', 'b', 'r'};
  files.push_back({"/zz-stored", path_mode ? std::span<const std::uint8_t>(kNotAStream)
                                           : std::span<const std::uint8_t>(fuzzed)});
  AssetSource source(EmbeddedPageAssets{files, {}, {}});

  if (path_mode) {
    std::string_view path(reinterpret_cast<const char*>(fuzzed.data()), fuzzed.size());
    std::optional<Bytes> got = source.get(path);
    const Entry* named = nullptr;
    for (const Entry& entry : entries()) {
      if (entry.path.size() == path.size() &&
          std::equal(entry.path.begin(), entry.path.end(), path.begin())) {
        named = &entry;
      }
    }
    require(got.has_value() == (named != nullptr), "found exactly when the path is in the table");
    if (named) {
      require(Bytes(named->content.begin(), named->content.end()) == *got,
              "a found file is its content, decoded");
    }
    return 0;
  }

  Bytes expected;
  Decoded verdict = reference_decode(fuzzed, expected);
  if (verdict == Decoded::kTooLarge)
    return 0;
  std::optional<Bytes> got = source.get("/zz-stored");
  require(got.has_value() == (verdict == Decoded::kValue),
          "decodes exactly the inputs that are one whole stream");
  if (got)
    require(*got == expected, "the decoded content is the stream's");
  for (const Entry& entry : entries()) {
    require(source.get(entry.path) == Bytes(entry.content.begin(), entry.content.end()),
            "the other files are untouched");
  }
  return 0;
}
