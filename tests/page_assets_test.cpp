/*
 * Compares the page assets compiled into the program with the page build's output folder on disk.
 * The folder is read into a map sorted by path, and the compiled table must have the same paths in
 * the same order, content that decompresses to the same bytes, and matching script hashes. Other
 * tests follow the references inside the page, try paths that must be absent, and damage a stream
 * to show that the decoding helper notices.
 */
#include "ui/compiled_page_assets.h"

#include <brotli/decode.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace zefu_screenshot::manifest {
namespace {

namespace fs = std::filesystem;

// The page build's output folder, as the build left it on disk: path in the table → content.
std::map<std::string, std::string> files_on_disk() {
  const fs::path root = ZEFU_PAGE_DIST_DIR;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file())
      continue;
    std::string path = "/";
    // Paths are made relative to the root with forward slashes and a leading one: a file x.js in
    // the folder assets becomes "/assets/x.js".
    path += entry.path().lexically_relative(root).generic_string();
    files[path] = testing::read_file(entry.path()).value();
  }
  return files;
}

// The whole stream must decode and end exactly at the end of the stored bytes.
std::optional<std::string> decode(std::span<const std::uint8_t> stored) {
  // The input position carries over between rounds, while the 64 KiB output buffer starts afresh.
  // A stream cut short asks for more input, which ends the loop without success.
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  BrotliDecoderResult result;
  do {
    std::uint8_t buffer[65536];
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), next_out - buffer);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // Freed before the result is judged, so both returns below leave nothing behind.
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
    return std::nullopt;
  return out;
}

// Builds the form used in a content security policy, quotes included: 'sha256-' followed by the
// digest in base64.
std::string script_hash(const std::string& content) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(content.data()),
                    static_cast<gssize>(content.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string text = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return text;
}

std::vector<std::string> table_paths() {
  std::vector<std::string> paths;
  for (const auto& file : compiled_page_assets().files)
    paths.emplace_back(file.path);
  return paths;
}

TEST(PageAssetsTest, EveryFileOfTheBuildDecodesToItsExactBytes) {
  const auto disk = files_on_disk();
  ASSERT_TRUE(disk.contains("/index.html"));
  const auto assets = compiled_page_assets();

  std::vector<std::string> expected_paths;
  expected_paths.reserve(disk.size());
  for (const auto& [path, content] : disk)
    expected_paths.push_back(path);
  // Sorted paths on both sides make this one comparison catch missing, extra and misplaced files.
  EXPECT_EQ(table_paths(), expected_paths);  // std::map's order is byte order

  for (const auto& file : assets.files) {
    SCOPED_TRACE(std::string(file.path));
    auto content = decode(file.brotli);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, disk.at(std::string(file.path)));
  }
}

TEST(PageAssetsTest, HoldsTheDocumentScriptsStyleSheetAndPicture) {
  const auto paths = table_paths();
  const auto count = [&](const std::regex& pattern) {
    return std::ranges::count_if(paths,
                                 [&](const auto& p) { return std::regex_match(p, pattern); });
  };
  // The whole path must match, with an eight-character part in the built file names. The four
  // counts add up to 1 + 1 + 1 + 4 = 7, the size of the table, so no other kind of file can be in
  // it.
  EXPECT_EQ(count(std::regex("/index\\.html")), 1);
  EXPECT_EQ(count(std::regex("/assets/ZEFUCat-[A-Za-z0-9_-]{8}\\.png")), 1);
  EXPECT_EQ(count(std::regex("/assets/index-[A-Za-z0-9_-]{8}\\.css")), 1);
  EXPECT_EQ(count(std::regex("/assets/(index|core|event|dialog)-[A-Za-z0-9_-]{8}\\.js")), 4);
  EXPECT_EQ(paths.size(), 7u);
}

TEST(PageAssetsTest, EveryAbsoluteOrSiblingReferenceOfThePageIsInTheTable) {
  const auto disk = files_on_disk();
  const auto paths = table_paths();
  const std::set<std::string> known(paths.begin(), paths.end());
  // The raw string has its own delimiter because the pattern contains a bracket followed by a
  // quote, which would end a plain one.
  const std::regex absolute(R"re((?:src|href)="(/[^"]*)")re");
  const std::string& document = disk.at("/index.html");
  int references = 0;
  for (std::sregex_iterator it(document.begin(), document.end(), absolute), end; it != end; ++it) {
    EXPECT_TRUE(known.contains((*it)[1])) << (*it)[1];
    ++references;
  }
  EXPECT_EQ(references, 3);  // icon, main script, style sheet

  // Scripts name each other relative to their own folder, so "/assets/" is put in front before the
  // lookup.
  const std::regex sibling(R"re("\./([A-Za-z0-9_-]+\.js)")re");
  const std::regex picture(R"re("(/assets/ZEFUCat-[A-Za-z0-9_-]{8}\.png)")re");
  int scripts_naming_the_picture = 0;
  for (const auto& [path, content] : disk) {
    if (!path.ends_with(".js"))
      continue;
    for (std::sregex_iterator it(content.begin(), content.end(), sibling), end; it != end; ++it) {
      EXPECT_TRUE(known.contains("/assets/" + (*it)[1].str())) << path << " loads " << (*it)[1];
    }
    std::smatch found;
    if (std::regex_search(content, found, picture)) {
      EXPECT_TRUE(known.contains(found[1].str())) << path << " names " << found[1];
      ++scripts_naming_the_picture;
    }
  }
  EXPECT_EQ(scripts_naming_the_picture, 1);  // the main script, for the logo
}

TEST(PageAssetsTest, ScriptHashesAreThoseOfTheScriptsInPathOrder) {
  const auto disk = files_on_disk();
  const auto assets = compiled_page_assets();
  std::vector<std::string> expected;
  std::set<std::string> not_scripts;
  // Walking the sorted map collects the script hashes in path order, the order expected of the
  // table. The other hashes are kept to prove that none of them is listed as a script.
  for (const auto& [path, content] : disk) {
    (path.ends_with(".js") ? expected.push_back(script_hash(content))
                           : void(not_scripts.insert(script_hash(content))));
  }
  ASSERT_EQ(not_scripts.size(), 3u);  // document, style sheet, picture

  std::vector<std::string> actual;
  for (const auto& hash : assets.script_hashes) {
    EXPECT_EQ(hash.kind, CspHashKind::kScript);
    // The opening quote and "sha256-" take 8 characters, the base64 of 32 bytes takes 44 and the
    // closing quote 1, together 53.
    EXPECT_EQ(hash.value.size(), 53u);
    EXPECT_FALSE(not_scripts.contains(std::string(hash.value))) << hash.value;
    actual.emplace_back(hash.value);
  }
  EXPECT_EQ(actual, expected);
  EXPECT_TRUE(assets.page_hashes.empty());
}

TEST(PageAssetsTest, HasNoEntryForOtherSpellingsOrFolders) {
  const auto paths = table_paths();
  // Paths are compared exactly, so case, a missing or extra slash, and a script name without its
  // eight-character part all count as different. Folders have no entry, and neither does "/".
  for (const char* absent : {"/Index.html", "/INDEX.HTML", "index.html", "/index.html/", "/assets/",
                             "/assets", "/", "", "/missing.js", "/assets/index.js"}) {
    EXPECT_EQ(std::ranges::count(paths, absent), 0) << absent;
  }
}

TEST(PageAssetsTest, ACorruptedStreamDoesNotDecode) {
  const auto file = compiled_page_assets().files.front();
  std::vector<std::uint8_t> bytes(file.brotli.begin(), file.brotli.end());
  // The undamaged copy must decode first, otherwise the two failures below would prove nothing.
  ASSERT_TRUE(decode(bytes).has_value());
  EXPECT_FALSE(decode(std::span(bytes).first(bytes.size() - 1)).has_value());
  // The stream itself is complete again here, but one byte is left over after its end, and decode
  // refuses that too.
  bytes.push_back(0);
  EXPECT_FALSE(decode(bytes).has_value());
}

}  // namespace
}  // namespace zefu_screenshot::manifest
