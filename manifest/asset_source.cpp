/*
 * Looks up page files stored as Brotli streams and unpacks them on request. get() finds a file by
 * its path and passes the bytes to brotli_decompress, keeping no result, so asking twice does the
 * work twice. files() and csp_hashes() read the same table without decoding anything.
 */
#include "manifest/asset_source.h"

#include <brotli/decode.h>

#include <algorithm>

namespace zefu_screenshot::manifest {

AssetSource::AssetSource(EmbeddedPageAssets assets)
    : assets_(std::make_unique<EmbeddedPageAssets>(assets)) {}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder)
    return std::nullopt;
  std::vector<std::uint8_t> output;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  while (true) {
    // Zero room and no output buffer make the decoder hold its output, to be fetched below. The
    // whole input is offered from the start, so no later call can supply more.
    std::size_t available_out = 0;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    // Drain what the decoder holds; it keeps its output until asked for it.
    std::size_t size = 0;
    while (const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size)) {
      if (size == 0)
        break;
      // The chunk is the decoder's own memory and lasts only until its next call, so it is copied
      // at once.
      output.insert(output.end(), chunk, chunk + size);
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean it was not one stream.
        if (available_in != 0)
          return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Goes on with the outer loop; next_in and available_in were advanced by the call, so
        // decoding resumes where it stopped.
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // cut short
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetSource::get(std::string_view path) const {
  // A handful of files: a scan does not depend on the generator having sorted them.
  auto files = assets_->files;
  // The comparison is exact: "/index.html" does not find "index.html".
  auto found = std::find_if(files.begin(), files.end(),
                            [&](const AssetFile& file) { return file.path == path; });
  if (found == files.end())
    return std::nullopt;
  return brotli_decompress(found->brotli);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetSource::files() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> listed;
  listed.reserve(assets_->files.size());
  for (const AssetFile& file : assets_->files)
    listed.emplace_back(file.path, file.brotli);
  return listed;
}

std::vector<CspHash> AssetSource::csp_hashes(std::string_view page) const {
  std::vector<CspHash> hashes(assets_->script_hashes.begin(), assets_->script_hashes.end());
  for (const PageCspHashes& entry : assets_->page_hashes) {
    // A page without an entry gets the shared hashes alone. Repeated entries for a page are all
    // added, duplicates included.
    if (entry.page == page)
      hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
  }
  return hashes;
}

}  // namespace zefu_screenshot::manifest
