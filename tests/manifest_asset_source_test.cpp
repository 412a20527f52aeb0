/*
 * Checks lookup, listing and hash collection of an asset source over a table of Brotli-compressed
 * files. A fixture compresses sample content, adds three damaged streams and hands out a table of
 * views into its own vectors. Each test makes a source from that table and compares its answers
 * with the uncompressed originals or with the addresses of the stored data. The fixture must
 * outlive the source, since the source reads the stored bytes in place.
 */
#include "manifest/asset_source.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zefu_screenshot::manifest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the length from the view, so no terminating zero gets into the content.
Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Also works for empty content, which still gives a stream of at least one byte. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
Bytes compress(const Bytes& content) {
  Bytes out(BrotliEncoderMaxCompressedSize(content.size()));
  std::size_t size = out.size();
  EXPECT_EQ(BrotliEncoderCompress(6, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                  content.data(), &size, out.data()),
            BROTLI_TRUE);
  out.resize(size);
  return out;
}

// Text the encoder shrinks a lot, so decoding must grow its output many times over.
Bytes large_text() {
  std::string text;
  // The fixed seed gives the same text at every run, so a failure can be repeated.
  std::mt19937 random(7);
  while (text.size() < 600'000)
    text += "line " + std::to_string(random() % 1000) + " of a script\n";
  return bytes(text);
}

// Members are initialised in the order of declaration and several read earlier ones: the stored
// streams need the plain content, and the damaged ones need the stored streams. Moving a member up
// would read a vector that does not exist yet. A copied fixture would still hold views into the
// original.
struct Fixture {
  Bytes index = bytes("<!doctype html><html><body>settings</body></html>");
  Bytes script = large_text();
  Bytes empty;
  Bytes index_stored = compress(index);
  Bytes script_stored = compress(script);
  Bytes empty_stored = compress(empty);
  Bytes garbage = bytes("this is not a brotli stream at all");
  // The first half of a valid stream: decoding starts well but runs out of input before the end.
  Bytes cut_short = Bytes(script_stored.begin(),
                          script_stored.begin() + std::ptrdiff_t(script_stored.size() / 2));
  // A complete, valid stream with one byte too many, so a decoder that stops at the end of the
  // stream without looking further would accept it.
  Bytes trailing = [this] {
    Bytes stream = index_stored;
    stream.push_back(0x42);
    return stream;
  }();
  std::vector<AssetFile> files;
  std::vector<CspHash> script_hashes = {{CspHashKind::kScript, "'sha256-one'"},
                                        {CspHashKind::kScript, "'sha256-two'"}};
  std::vector<CspHash> index_hashes = {{CspHashKind::kStyle, "'sha256-style'"}};
  std::vector<PageCspHashes> page_hashes = {{"/index.html", index_hashes}};

  // The entries are in ascending order of path. The index page comes last, and a later test finds
  // it through files.back().
  Fixture() {
    files = {{"/assets/big.js", script_stored},   {"/assets/cut.js", cut_short},
             {"/assets/empty.txt", empty_stored}, {"/assets/garbage.css", garbage},
             {"/assets/trailing.html", trailing}, {"/index.html", index_stored}};
  }
  EmbeddedPageAssets assets() const { return {files, script_hashes, page_hashes}; }
};

TEST(AssetSource, GetsFilesByExactPath) {
  Fixture fixture;
  AssetSource source(fixture.assets());
  source.setup();
  struct Row {
    std::string path;
    // Empty optional means not found; an empty vector means found with no content. The row for
    // empty.txt depends on this difference.
    std::optional<Bytes> content;
  };
  // The misses vary case, slashes and length, so no normalising of paths can slip in. The row with
  // the zero byte gives its length of 12 explicitly (11 characters plus the zero); otherwise the
  // string would end at the zero and equal the valid path.
  const Row rows[] = {
      {"/index.html", fixture.index},
      {"/assets/big.js", fixture.script},
      {"/assets/empty.txt", Bytes{}},
      {"/Index.html", std::nullopt},
      {"/INDEX.HTML", std::nullopt},
      {"index.html", std::nullopt},
      {"/index.html/", std::nullopt},
      {"/assets/", std::nullopt},
      {"/assets", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/missing.js", std::nullopt},
      {std::string("/index.html\0", 12), std::nullopt},
      // stored bytes that do not decode
      {"/assets/garbage.css", std::nullopt},
      {"/assets/cut.js", std::nullopt},
      {"/assets/trailing.html", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto content = source.get(row.path);
    // Stops the test on a mismatch, so that a row without expected content is not dereferenced
    // below.
    ASSERT_EQ(content.has_value(), row.content.has_value());
    if (content) {
      // Compared as a bool so that a failure in the large script prints one short message and not
      // the bytes.
      EXPECT_TRUE(*content == *row.content) << "content differs";
    }
  }
}

TEST(AssetSource, DecompressesAfreshAtEachCall) {
  Fixture fixture;
  AssetSource source(fixture.assets());
  auto first = source.get("/index.html");
  ASSERT_TRUE(first.has_value());
  (*first)[0] = 'X';
  // The change to the first result must not show here, which rules out a cached buffer shared
  // between calls.
  EXPECT_EQ(source.get("/index.html"), fixture.index);
  // The stored stream is untouched.
  EXPECT_EQ(Bytes(fixture.files.back().brotli.begin(), fixture.files.back().brotli.end()),
            fixture.index_stored);
}

TEST(AssetSource, ListsEveryFileWithItsStoredBytes) {
  Fixture fixture;
  AssetSource source(fixture.assets());
  // The listing keeps the order of the table and includes the streams that do not decode, since
  // nothing is decompressed for it.
  auto listed = source.files();
  ASSERT_EQ(listed.size(), fixture.files.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].first, fixture.files[i].path);
    // The very bytes of the table, not a copy.
    EXPECT_EQ(listed[i].second.data(), fixture.files[i].brotli.data());
    EXPECT_EQ(listed[i].second.size(), fixture.files[i].brotli.size());
  }
}

TEST(AssetSource, ScriptHashesThenThePagesOwn) {
  Fixture fixture;
  AssetSource source(fixture.assets());
  // Reduces the hashes to their text, so that order and content can be matched in one go.
  auto values = [](const std::vector<CspHash>& hashes) {
    std::vector<std::string_view> out;
    out.reserve(hashes.size());
    for (const CspHash& hash : hashes)
      out.push_back(hash.value);
    return out;
  };
  EXPECT_THAT(values(source.csp_hashes("/index.html")),
              ::testing::ElementsAre("'sha256-one'", "'sha256-two'", "'sha256-style'"));
  // A page without an entry still gets the script hashes; it is not an error.
  EXPECT_THAT(values(source.csp_hashes("/other.html")),
              ::testing::ElementsAre("'sha256-one'", "'sha256-two'"));
  // Index 2 is the first place after the two script hashes, where the page's own begin.
  EXPECT_EQ(source.csp_hashes("/index.html")[2].kind, CspHashKind::kStyle);
}

TEST(AssetSource, KeepsTheTableItWasGiven) {
  Fixture fixture;
  EmbeddedPageAssets assets = fixture.assets();
  AssetSource source(assets);
  EXPECT_EQ(source.assets().files.data(), assets.files.data());
  EXPECT_EQ(source.assets().script_hashes.data(), assets.script_hashes.data());
  EXPECT_EQ(source.assets().page_hashes.data(), assets.page_hashes.data());
  // The source has its own table object, though the spans inside point to the same arrays. The
  // caller's table object may go away; the arrays may not.
  EXPECT_NE(static_cast<const void*>(&source.assets()), static_cast<const void*>(&assets));
}

TEST(AssetSource, AnEmptyTableFindsNothing) {
  // Lookups in an empty table give empty answers and do not fail.
  AssetSource source(EmbeddedPageAssets{});
  EXPECT_FALSE(source.get("/index.html").has_value());
  EXPECT_THAT(source.files(), ::testing::IsEmpty());
  EXPECT_THAT(source.csp_hashes("/index.html"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zefu_screenshot::manifest
