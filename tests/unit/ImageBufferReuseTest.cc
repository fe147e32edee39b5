#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/iprocess.h"
#include "image/Image.h"

namespace {

// Share of the buffer's pages that are mapped already, so that writing
// them costs no fault.
double ResidentShare(const unsigned char* p, size_t n) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const size_t span = reinterpret_cast<uintptr_t>(p) + n - start;
  std::vector<unsigned char> vec((span + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(start), span, vec.data()) != 0) return -1;
  size_t in = 0;
  for (unsigned char v : vec) in += v & 1;
  return static_cast<double>(in) / static_cast<double>(vec.size());
}

// Beyond the size that the C library ever serves from its heap: a fresh
// buffer of it is always fresh memory from the system.
constexpr int W = 4000, H = 3000;
constexpr size_t BYTES = size_t{W} * H * 3;

}  // namespace

// A filter's output after a picture of the same size was released (the
// filter frame releases the input and the last result on every run) starts
// with its memory in place: no page faults while the threads write it.
TEST(ImageBufferReuse, ReleasedPictureLendsItsMappedMemory) {
  RasterImage* before = ImageCreateRgb(W, H);
  memset(before->pixels, 7, BYTES);
  ImageRelease(before);
  RasterImage* in = ImageCreateRgb(W, H);
  ASSERT_GT(ResidentShare(in->pixels, BYTES), 0.99);
  memset(in->pixels, 1, BYTES);
  RasterImage* out;
  testing::internal::CaptureStdout();
  out = ImageInvertColors(in);
  testing::internal::GetCapturedStdout();
  ImageRelease(in);
  RasterImage* next = ImageCreateRgb(W, H);
  EXPECT_GT(ResidentShare(next->pixels, BYTES), 0.99);
  EXPECT_NE(next->pixels, out->pixels);
  ImageRelease(next);
  ImageRelease(out);
}

// One spare goes to one picture; other sizes get memory of their own.
TEST(ImageBufferReuse, SpareGoesToOnePictureOfItsOwnSize) {
  RasterImage* a = ImageCreateRgb(W, H);
  unsigned char* kept = a->pixels;
  ImageRelease(a);
  RasterImage* grey = ImageCreateMapped(W, H, 256);  // a third of the bytes
  RasterImage* b = ImageCreateRgb(W, H);
  RasterImage* c = ImageCreateRgb(W, H);
  EXPECT_NE(grey->pixels, kept);
  EXPECT_NE(b->pixels, c->pixels);
  EXPECT_TRUE(b->pixels == kept || c->pixels == kept);
  // Both are whole buffers of their size.
  memset(b->pixels, 1, BYTES);
  memset(c->pixels, 2, BYTES);
  memset(grey->pixels, 3, size_t{W} * H);
  EXPECT_EQ(b->pixels[BYTES - 1], 1);
  ImageRelease(grey);
  ImageRelease(b);
  ImageRelease(c);
}

// A picture no spare serves is in memory before a reader starts on it: a
// reader fills it on one thread, and each fault there waits on its own.
TEST(ImageBufferReuse, FreshPictureIsMappedBeforeItIsFilled) {
  struct Case {
    int w, h;
    bool mapped;
  };
  for (Case c : {Case{4001, 3001, false}, Case{8001, 3001, true}}) {
    RasterImage* im = c.mapped ? ImageCreateMapped(c.w, c.h, 256) : ImageCreateRgb(c.w, c.h);
    ASSERT_NE(im, nullptr);
    const size_t bytes = static_cast<size_t>(c.w) * static_cast<size_t>(c.h) * (c.mapped ? 1 : 3);
    EXPECT_GT(ResidentShare(im->pixels, bytes), 0.99) << c.w << "x" << c.h;
    ImageRelease(im);
  }
}
