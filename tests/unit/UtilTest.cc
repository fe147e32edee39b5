/*
 * Checks the rectangle, word splitting, random number and allocation helpers against tables of
 * worked cases and against simple rules computed here. The rectangle tests compare results as text
 * through Str, and a seeded random run compares RectOverlap with a pixel by pixel count through
 * InRect. The token tests hand over writable copies of their text. The random tests seed the
 * generator first so that runs repeat, and the exhaustion test expects the process to exit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Util.h"

namespace {

// The overlap field is read only when overlaps is true. The join is one larger each way than the
// area covered: x from 0 to 10 joined with 5 to 15 gives width 16, not 15.
struct RectCase {
  XRectangle a, b;
  bool overlaps;
  XRectangle join, overlap;
};

std::string Str(const XRectangle& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// The slow rule: a pixel is in the intersection when it is in both.
bool InRect(const XRectangle& r, int x, int y) {
  // The right and bottom edges are outside, so a rectangle of zero width or height holds no pixel.
  // The sums are computed as int and cannot overflow a short.
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

}  // namespace

TEST(UtilRect, JoinAndOverlapTable) {
  const RectCase cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {0, 0, 16, 16}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, true, {0, 0, 11, 11}, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, false, {0, 0, 16, 11}, {}},
      {{-5, -5, 10, 10}, {2, 3, 1, 1}, true, {-5, -5, 11, 11}, {2, 3, 1, 1}},
      {{20, 20, 4, 4}, {0, 0, 2, 2}, false, {0, 0, 25, 25}, {}},
  };
  for (const RectCase& c : cases) {
    XRectangle a = c.a, b = c.b;
    SCOPED_TRACE(Str(a) + " / " + Str(b));
    EXPECT_EQ(Str(*RectJoin(&a, &b)), Str(c.join));
    XRectangle* o = RectOverlap(&a, &b);
    // Rectangles that only touch do not overlap and give null, as with 0 to 10 beside 10 to 15.
    ASSERT_EQ(o != nullptr, c.overlaps);
    if (o) {
      EXPECT_EQ(Str(*o), Str(c.overlap));
    }
  }
  XRectangle a = {0, 0, 3, 3};
  EXPECT_EQ(RectOverlap(&a, nullptr), nullptr);
  EXPECT_EQ(RectOverlap(nullptr, &a), nullptr);
}

TEST(UtilRect, BoxClipTable) {
  struct Case {
    long x, y, w, h;
    bool some;
    long cx, cy, cw, ch;
  };
  // Clipped to 10 x 8.
  const Case cases[] = {
      {2, 3, 4, 2, true, 2, 3, 4, 2},                      // inside
      {-3, -2, 6, 6, true, 0, 0, 3, 4},                    // over the top left
      {7, 6, 10, 10, true, 7, 6, 3, 2},                    // over the bottom right
      {10, 0, 5, 5, false, 10, 0, 0, 5},                   // beside, touching
      {-9, 0, 4, 4, false, 0, 0, 0, 4},                    // left of it
      {5, 5, 0x7fffffffL, 0x7fffffffL, true, 5, 5, 5, 3},  // x + w past int
  };
  for (const Case& c : cases) {
    // BoxClip changes the box through the pointers. For -3,-2 6x6 the right edge is 3 and the
    // bottom 4, so cutting at 0 leaves 3x4. A box wholly to the left ends with width 0, not a
    // negative one.
    long x = c.x, y = c.y, w = c.w, h = c.h;
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    EXPECT_EQ(BoxClip(&x, &y, &w, &h, 10, 8), c.some);
    EXPECT_EQ(x, c.cx);
    EXPECT_EQ(y, c.cy);
    EXPECT_EQ(w, c.cw);
    EXPECT_EQ(h, c.ch);
  }
}

TEST(UtilRect, OverlapMatchesPixelByPixelRule) {
  srand48(7);
  for (int i = 0; i < 300; i++) {
    // Positions run from -5 to 14 and sizes from 0 to 11, so the edges lie within -5 to 25 and the
    // scan from -6 to 29 covers every pixel. Empty rectangles occur too.
    XRectangle a = {static_cast<short>(lrand48() % 20 - 5), static_cast<short>(lrand48() % 20 - 5),
                    static_cast<unsigned short>(lrand48() % 12),
                    static_cast<unsigned short>(lrand48() % 12)};
    XRectangle b = {static_cast<short>(lrand48() % 20 - 5), static_cast<short>(lrand48() % 20 - 5),
                    static_cast<unsigned short>(lrand48() % 12),
                    static_cast<unsigned short>(lrand48() % 12)};
    XRectangle* o = RectOverlap(&a, &b);
    int both = 0;
    for (int y = -6; y < 30; y++)
      for (int x = -6; x < 30; x++) {
        bool in = InRect(a, x, y) && InRect(b, x, y);
        both += in;
        if (o) {
          EXPECT_EQ(in, InRect(*o, x, y)) << Str(a) << " " << Str(b);
        }
      }
    EXPECT_EQ(o == nullptr, both == 0) << Str(a) << " " << Str(b);
  }
}

struct TokenCase {
  const char* text;
  std::vector<std::string> words;
};

TEST(UtilToken, SplitTable) {
  // A quote groups words only at the start of a word; inside one, as in it's, it is an ordinary
  // character. A closing quote may be missing, and an empty pair still yields a word.
  const TokenCase cases[] = {
      {"pattern \"a b\"", {"pattern", "a b"}},
      {"it's fine", {"it's", "fine"}},
      {"  \t leading and trailing \n", {"leading", "and", "trailing"}},
      {"", {}},
      {"   ", {}},
      {"'single q' \"esc\\\"aped\" x", {"single q", "esc\"aped", "x"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"\"ends in backslash\\", {"ends in backslash"}},
      {"solid #ff0000", {"solid", "#ff0000"}},
      {"a\"b c", {"a\"b", "c"}},
      {"\"\" empty", {"", "empty"}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string buf = c.text;
    // One slot more than the limit of 15, for the null that follows the last word.
    char* words[16];
    int count = -1;
    int n = TokenSplit(buf.data(), &count, words, 15);
    EXPECT_EQ(n, static_cast<int>(c.words.size()));
    EXPECT_EQ(count, n);
    for (int i = 0; i < n && i < static_cast<int>(c.words.size()); i++)
      EXPECT_EQ(words[i], c.words[i]);
    EXPECT_EQ(words[n], nullptr);
    // A fresh copy, so the second overload does not depend on what the first did to its buffer.
    std::string buf2 = c.text;
    std::vector<char*> v = TokenSplit(buf2.data());
    ASSERT_EQ(v.size(), c.words.size());
    for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(v[i], c.words[i]);
  }
}

TEST(UtilToken, SplitStopsAtTheBound) {
  std::string line = "a b c d e f";
  char* words[4];
  int count = 0;
  EXPECT_EQ(TokenSplit(line.data(), &count, words, 3), 3);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(words[0], "a");
  EXPECT_STREQ(words[2], "c");
  EXPECT_EQ(words[3], nullptr);
  // Counting only.
  std::string line2 = "x y z";
  // With no array to fill, the words are still counted.
  int only = 0;
  EXPECT_EQ(TokenSplit(line2.data(), &only, nullptr, 100), 3);
  EXPECT_EQ(only, 3);
}

TEST(UtilToken, NextReturnsThePositionAfterTheWord) {
  char text[] = "one two";
  char* word = nullptr;
  char* next = TokenNext(text, &word);
  EXPECT_STREQ(word, "one");
  EXPECT_EQ(next, text + 4);
  next = TokenNext(next, &word);
  EXPECT_STREQ(word, "two");
  EXPECT_EQ(*next, '\0');
  // At the end of the text the result is null and the word becomes an empty string; it does not
  // keep "two".
  EXPECT_EQ(TokenNext(next, &word), nullptr);
  EXPECT_STREQ(word, "");
}

TEST(UtilGauss, SpreadStaysInRangeAndSampleIsStandard) {
  srand48(12345);
  for (int i = 0; i < 2000; i++) EXPECT_EQ(GaussSpread(0), 0);
  const int ns[] = {1, 3, 10, 100};
  for (int n : ns)
    for (int i = 0; i < 5000; i++) {
      int v = GaussSpread(n);
      ASSERT_GE(v, -n);
      ASSERT_LE(v, n);
    }
  double sum = 0, sq = 0;
  const int N = 200000;
  for (int i = 0; i < N; i++) {
    double g = GaussSample();
    // The sample is bounded: a true normal distribution would pass this limit about 100 times in
    // 200000 draws.
    ASSERT_LE(std::fabs(g), 3.4642);
    sum += g;
    sq += g * g;
  }
  double mean = sum / N, var = sq / N - mean * mean;
  // The mean of 200000 samples has a standard error near 0.0022, so 0.01 leaves more than four of
  // them.
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(var, 1.0, 0.02);
}

TEST(UtilMalloc, ZeroBytesIsNotExhaustion) {
  // The C standard lets malloc return null for zero bytes, so null alone does not prove that
  // memory ran out.
  void* p = MallocChecked(0);
  EXPECT_NE(p, nullptr);
  free(p);
  void* q = MallocChecked(100);
  memset(q, 1, 100);
  free(q);
}

TEST(UtilMalloc, ExhaustionExitsWithTheMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports huge requests itself";
#endif
  // Runs the call in a child process and matches the message on its standard error.
  EXPECT_EXIT(MallocChecked(SIZE_MAX / 2), testing::ExitedWithCode(1), "Out of memory\n");
}
