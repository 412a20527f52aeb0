/*
 * Checks parse_semantic_version with two tables: texts that must parse into given numbers and
 * labels, and texts that must be refused with an exact reason. Accepted versions are also turned
 * back into text, which must equal the input.
 */
#include "manifest/semantic_version.h"

#include <gtest/gtest.h>

#include <optional>

namespace zefu_screenshot::manifest {
namespace {

TEST(SemanticVersion, Parses) {
  struct Row {
    const char* text;
    SemanticVersion expected;
  };
  // The pre-release label may itself contain hyphens and dots, and ends where '+' begins the build
  // metadata. The last row is the largest 64-bit unsigned value, 2^64 - 1.
  const Row rows[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},  // build metadata may start with 0
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = parse_semantic_version(row.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, row.expected);
    // The round trip shows that nothing is lost or normalised: build metadata "001" comes back
    // with its zeros because it is kept as text.
    EXPECT_EQ(parsed->to_string(), row.text);
  }
}

TEST(SemanticVersion, RejectsWithTheReason) {
  struct Row {
    const char* text;
    const char* reason;
  };
  // Spaces are not trimmed, and a fourth number counts as a bad patch number. A leading zero is
  // refused in the three numbers and in a numeric pre-release identifier. The last row is 2^64,
  // one more than fits.
  const Row rows[] = {
      {"", "expected major.minor.patch"},
      {"1", "expected major.minor.patch"},
      {"1.2", "expected major.minor.patch"},
      {"1.2.3.4", "invalid patch number"},
      {"01.2.3", "major number has a leading zero"},
      {"1.02.3", "minor number has a leading zero"},
      {"1.2.03", "patch number has a leading zero"},
      {"-1.2.3", "expected major.minor.patch"},
      {" 1.2.3", "invalid major number"},
      {"1.2.3 ", "invalid patch number"},
      {"v1.2.3", "invalid major number"},
      {"1.2.3-", "empty identifier in pre-release"},
      {"1.2.3-a..b", "empty identifier in pre-release"},
      {"1.2.3-01", "numeric identifier with a leading zero in pre-release"},
      {"1.2.3-a_b", "invalid character '_' in pre-release"},
      {"1.2.3+", "empty identifier in build metadata"},
      {"1.2.3+a+b", "invalid character '+' in build metadata"},
      {"18446744073709551616.0.0", "major number is too large"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = parse_semantic_version(row.text);
    ASSERT_FALSE(parsed.has_value());
    // The error quotes the whole input before the reason, as in: version "1.2": expected
    // major.minor.patch.
    EXPECT_EQ(parsed.error(), "version \"" + std::string(row.text) + "\": " + row.reason);
  }
}

}  // namespace
}  // namespace zefu_screenshot::manifest
