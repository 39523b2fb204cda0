// Text built into buffers: the bounded join every fixed buffer is filled
// with, and the growing text buffer, each at the length that fills it to the
// last byte and at one more. A bound that forgets the NUL writes one byte
// past the buffer (AddressSanitizer stops the host-asan run there) and,
// natively, shows in what the call reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "common/bounded_join.h"
#include "driver/text_buffer.h"

namespace {

struct PiecesCase {
  size_t capacity;
  size_t sizes[3];  // of up to three pieces
};

void PrintTo(const PiecesCase& c, std::ostream* out) {
  *out << c.sizes[0] << " + " << c.sizes[1] << " + " << c.sizes[2] << " into " << c.capacity;
}

struct JoinCase {
  size_t directory;
  size_t name;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.directory << " + 1 + " << c.name; }

}  // namespace

class JoinIntoABuffer : public testing::TestWithParam<PiecesCase> {};

TEST_P(JoinIntoABuffer, FitsWithItsNulOrLeavesItEmpty) {
  const PiecesCase& c = GetParam();
  std::string pieces[3];
  for (int i = 0; i < 3; ++i) pieces[i] = std::string(c.sizes[i], static_cast<char>('a' + i));
  std::string joined = pieces[0] + pieces[1] + pieces[2];
  // On the heap and exactly as large as said, so that a byte past it is seen.
  std::unique_ptr<char[]> out(new char[c.capacity]);
  std::fill(out.get(), out.get() + c.capacity, '#');
  bool fits = joined.size() < c.capacity;
  EXPECT_EQ(JoinBounded(out.get(), c.capacity, {pieces[0], pieces[1], pieces[2]}), fits);
  if (c.capacity > 0) {
    EXPECT_EQ(std::string(out.get()), fits ? joined : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, JoinIntoABuffer,
                         testing::Values(PiecesCase{8, {3, 4, 0}}, PiecesCase{8, {3, 5, 0}}, PiecesCase{8, {0, 7, 0}},
                                         PiecesCase{8, {8, 0, 0}}, PiecesCase{8, {2, 2, 3}}, PiecesCase{8, {2, 2, 4}},
                                         PiecesCase{1, {0, 0, 0}}, PiecesCase{1, {0, 1, 0}}, PiecesCase{0, {0, 0, 0}}));

class JoinToTheLimit : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinToTheLimit, FitsUpToMaxPathWithItsNulAndNeverCuts) {
  const JoinCase& c = GetParam();
  std::string directory(c.directory, 'd'), name(c.name, 'n');
  std::string joined = directory + "\\" + name;
  char out[MAX_PATH];
  std::fill(out, out + MAX_PATH, '#');
  bool fits = joined.size() < MAX_PATH;
  EXPECT_EQ(JoinPath(out, directory.c_str(), name.c_str()), fits) << joined.size() << " characters";
  EXPECT_EQ(std::string(out), fits ? joined : "");
}

// 259 characters and the NUL fill the buffer; 260 leave no room for the NUL.
INSTANTIATE_TEST_SUITE_P(Lengths, JoinToTheLimit,
                         testing::Values(JoinCase{200, 58}, JoinCase{200, 59}, JoinCase{1, 257}, JoinCase{1, 258},
                                         JoinCase{258, 0}, JoinCase{259, 0}, JoinCase{0, 258}, JoinCase{0, 259},
                                         JoinCase{300, 1}),
                         [](const testing::TestParamInfo<JoinCase>& info) {
                           return std::to_string(info.param.directory) + "_" + std::to_string(info.param.name);
                         });

TEST(TextBuffer, TextThatFillsItToTheLastByteKeepsItsNulInside) {
  // Pieces of every small size, up to lengths on both sides of the first
  // and second capacities: the buffer must grow before the NUL would fall
  // outside, whatever piece brings the text to the edge.
  for (size_t piece = 1; piece <= 24; ++piece) {
    for (size_t length : {255u, 256u, 257u, 511u, 512u, 513u}) {
      TextBuffer buffer;
      std::string expected;
      while (expected.size() < length) {
        std::string part(std::min(piece, length - expected.size()), static_cast<char>('a' + expected.size() % 26));
        ASSERT_TRUE(AppendBytes(&buffer, part.data(), part.size()));
        expected += part;
        ASSERT_LT(buffer.length, buffer.capacity) << "piece " << piece << ", at " << expected.size();
        ASSERT_EQ(buffer.data[buffer.length], '\0');
      }
      EXPECT_EQ(std::string(buffer.data, buffer.length), expected) << "piece " << piece << ", length " << length;
      FreeTextBuffer(&buffer);
    }
  }
}
