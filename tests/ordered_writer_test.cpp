/*
 * Checks that OrderedWriter puts numbered pieces into a file in index order, whatever order or
 * thread they come from. A test opens a descriptor, calls start with the number of pieces, hands
 * them in with ready, and reads the outcome from finish: 0 for success, an errno value for a
 * failed write, -1 when a piece is missing or could not be made. The test closes the descriptor
 * itself.
 */
#include "platform/png/ordered_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace zefu_screenshot::platform {
namespace {

using testing::read_file;
using testing::TempFolder;

// The span only views the string and must not be read once the string is gone.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(OrderedWriterTest, WritesPiecesInTheirOrderWhateverOrderTheyComeIn) {
  TempFolder folder;
  // The empty piece still takes index 2 and has to be handed in like the others.
  const std::vector<std::string> pieces = {"zero ", "one ", "", "three ", "four"};
  struct Case {
    const char* what;
    std::vector<std::size_t> order;
  };
  const Case cases[] = {
      {"in order", {0, 1, 2, 3, 4}},
      {"backwards", {4, 3, 2, 1, 0}},
      {"the first last", {3, 1, 4, 2, 0}},
  };
  // Each round uses a new writer, and O_TRUNC empties the file, so nothing of the previous order
  // can remain.
  for (const Case& c : cases) {
    const auto path = folder.path() / "pieces";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    OrderedWriter writer;
    writer.start(fd, pieces.size());
    for (std::size_t index : c.order)
      writer.ready(index, bytes_of(pieces[index]));
    EXPECT_EQ(writer.finish(), 0) << c.what;
    ::close(fd);
    EXPECT_EQ(read_file(path), "zero one three four") << c.what;
  }
}

TEST(OrderedWriterTest, PiecesFromManyThreadsAllArriveInOrder) {
  TempFolder folder;
  const auto path = folder.path() / "threads";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<std::string> pieces;
  std::string expected;
  for (int i = 0; i < 400; ++i) {
    pieces.push_back(std::to_string(i) + ",");
    expected += pieces.back();
  }
  OrderedWriter writer;
  writer.start(fd, pieces.size());
  std::vector<std::thread> threads;
  for (std::size_t first = 0; first < 4; ++first) {
    // Each thread takes every fourth index: the second one hands in 1, 5, 9 and so on up to 397.
    // The start index is captured by value because the loop changes it while threads run.
    threads.emplace_back([&, first] {
      for (std::size_t index = first; index < pieces.size(); index += 4)
        writer.ready(index, bytes_of(pieces[index]));
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(writer.finish(), 0);
  ::close(fd);
  EXPECT_EQ(read_file(path), expected);
}

TEST(OrderedWriterTest, APieceThatCouldNotBeMadeStopsTheFileThere) {
  TempFolder folder;
  const auto path = folder.path() / "cut";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  OrderedWriter writer;
  writer.start(fd, 3);
  // The pieces arrive last to first, so the failure of piece 1 is known before piece 0 comes.
  // Piece 0 must still be written, and piece 2 must not.
  writer.ready(2, bytes_of("after"));
  writer.ready(1, {}, true);
  writer.ready(0, bytes_of("before "));
  EXPECT_EQ(writer.finish(), -1);
  ::close(fd);
  EXPECT_EQ(read_file(path), "before ");
}

TEST(OrderedWriterTest, AFailedWriteIsReportedWithItsError) {
  // On Linux, writes to /dev/full fail with ENOSPC, which finish must pass on.
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  OrderedWriter writer;
  writer.start(fd, 2);
  writer.ready(0, bytes_of("x"));
  writer.ready(1, bytes_of("y"));
  EXPECT_EQ(writer.finish(), ENOSPC);
  ::close(fd);

  // Piece 0 never comes, so piece 1 has to wait and nothing is written. The result is therefore -1
  // and not the EBADF that a write to descriptor -1 would give.
  OrderedWriter unfinished;
  unfinished.start(-1, 2);
  unfinished.ready(1, bytes_of("never written"));
  EXPECT_EQ(unfinished.finish(), -1) << "a piece was never handed in";
}

}  // namespace
}  // namespace zefu_screenshot::platform
