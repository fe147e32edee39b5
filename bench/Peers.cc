/*
 * Times one operation in ImageMagick or libvips on a picture both libraries hold in memory.
 * PeerPictureFrom starts the libraries and gives each its own copy of the pixels; the two round
 * functions then set the thread count, prepare their images, call WarmCores and only then read the
 * clock. VipsBuild merely sets up a pipeline, which VipsRound runs by writing it to memory. A
 * failed round returns -1 with the reason in *error.
 */
#include "Peers.h"

#include <vips/vips.h>
#include <wand/MagickWand.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void StartLibraries() {
  static bool started = [] {
    MagickCoreGenesis("dorv_bench", MagickFalse);
    // Limits that never send a picture's pixel cache to disk; the policy
    // file that scripts/bench-filters writes lifts the system's caps.
    SetMagickResourceLimit(MemoryResource, MagickSizeType{16} << 30);
    SetMagickResourceLimit(MapResource, MagickSizeType{32} << 30);
    SetMagickResourceLimit(AreaResource, MagickSizeType{4} << 30);
    SetMagickResourceLimit(DiskResource, MagickSizeType{64} << 30);
    if (VIPS_INIT("dorv_bench") != 0) return false;
    // Every round computes: no result comes from the operation cache.
    vips_cache_set_max(0);
    return true;
  }();
  (void)started;
}

}  // namespace

struct PeerPicture {
  Image* magick = nullptr;
  VipsImage* vips = nullptr;
};

// The deadline is fixed before the threads start, so slow thread creation does not lengthen the
// spell. With 8 hardware threads, 7 others spin beside the caller; a reported count of 0 leaves
// the caller spinning alone.
void WarmCores() {
  constexpr auto SPELL = std::chrono::milliseconds(50);
  const auto until = std::chrono::steady_clock::now() + SPELL;
  auto spin = [until] {
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  const unsigned hw = std::thread::hardware_concurrency();
  std::vector<std::thread> others;
  for (unsigned i = 1; i < hw; i++) others.emplace_back(spin);
  spin();
  for (std::thread& t : others) t.join();
}

// Both libraries copy the pixels, so rgb, packed as width * height * 3 bytes, may be freed on
// return. A library that refuses leaves its own pointer null, which its round tests.
PeerPicture* PeerPictureFrom(const unsigned char* rgb, int width, int height) {
  StartLibraries();
  PeerPicture* p = new PeerPicture;
  ExceptionInfo* ex = AcquireExceptionInfo();
  p->magick = ConstituteImage(static_cast<size_t>(width), static_cast<size_t>(height), "RGB",
                              CharPixel, rgb, ex);
  DestroyExceptionInfo(ex);
  p->vips = vips_image_new_from_memory_copy(
      rgb, static_cast<size_t>(width) * static_cast<size_t>(height) * 3, width, height, 3,
      VIPS_FORMAT_UCHAR);
  if (p->vips) p->vips->Type = VIPS_INTERPRETATION_sRGB;
  return p;
}

void PeerPictureFree(PeerPicture* p) {
  if (!p) return;
  if (p->magick) DestroyImage(p->magick);
  if (p->vips) g_object_unref(p->vips);
  delete p;
}

// *error must come in empty: it decides the result at the end, so text left from an earlier round
// turns a good one into -1.
double ImageMagickRound(PeerPicture* p, const std::vector<std::string>& options, int threads,
                        std::string* error) {
  if (!p->magick) {
    *error = "no picture";
    return -1;
  }
  SetMagickResourceLimit(ThreadResource, static_cast<MagickSizeType>(threads));
  ExceptionInfo* ex = AcquireExceptionInfo();
  Image* copy = CloneImage(p->magick, 0, 0, MagickTrue, ex);
  // A clone shares the pixels until its first write; its own copy is made
  // now, off the clock, as the picture of a user's convert is its own.
  if (copy) SetImageStorageClass(copy, DirectClass);
  ImageInfo* info = AcquireImageInfo();
  std::vector<const char*> argv;
  for (const std::string& o : options) argv.push_back(o.c_str());
  WarmCores();
  const auto t0 = std::chrono::steady_clock::now();
  // MogrifyImage may replace the image, so it takes the address of copy, and the cleanup frees
  // whatever copy then points to.
  MagickBooleanType ok = copy ? MogrifyImage(info, static_cast<int>(argv.size()), argv.data(),
                                             &copy, ex)
                              : MagickFalse;
  const auto t1 = std::chrono::steady_clock::now();
  if (!ok || !copy || ex->severity >= ErrorException) {
    *error = ex->reason ? ex->reason : "MogrifyImage failed";
    if (ex->description) *error += std::string(": ") + ex->description;
  }
  if (copy) DestroyImageList(copy);
  DestroyImageInfo(info);
  bool failed = !error->empty();
  DestroyExceptionInfo(ex);
  return failed ? -1 : Ms(t0, t1);
}

namespace {

// The operation on in, not yet computed.
int VipsBuild(VipsImage* in, const std::string& operation, VipsImage** out, std::string* error) {
  std::istringstream words(operation);
  std::string name;
  words >> name;
  if (name == "invert") return vips_invert(in, out, nullptr);
  // The word after the name is not read: the target is fixed.
  if (name == "colourspace") return vips_colourspace(in, out, VIPS_INTERPRETATION_B_W, nullptr);
  if (name == "gaussblur") {
    double sigma = 1;
    words >> sigma;
    return vips_gaussblur(in, out, sigma, nullptr);
  }
  // Missing words keep the defaults: plain "rank" means 3 3 4, the median of nine, as index counts
  // from 0.
  if (name == "rank") {
    int w = 3, h = 3, index = 4;
    words >> w >> h >> index;
    return vips_rank(in, out, w, h, index, nullptr);
  }
  if (name == "conv") {
    int w = 3, h = 3;
    double scale = 1, offset = 0;
    words >> w >> h >> scale >> offset;
    // Coefficients follow row by row. With "conv 3 3 8 0 ...", each weighted sum is divided by 8,
    // then 0 is added.
    VipsImage* mask = vips_image_new_matrix(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        double v = 0;
        words >> v;
        *VIPS_MATRIX(mask, x, y) = v;
      }
    vips_image_set_double(mask, "scale", scale);
    vips_image_set_double(mask, "offset", offset);
    int r = vips_conv(in, out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
    // The pipeline holds its own reference to the mask, so this one can go before any pixel is
    // computed.
    g_object_unref(mask);
    return r;
  }
  *error = "unknown operation " + name;
  return -1;
}

}  // namespace

double VipsRound(PeerPicture* p, const std::string& operation, int threads, std::string* error) {
  if (!p->vips) {
    *error = "no picture";
    return -1;
  }
  vips_concurrency_set(threads);
  VipsImage* memory = vips_image_new_memory();
  WarmCores();
  const auto t0 = std::chrono::steady_clock::now();
  VipsImage* out = nullptr;
  int r = VipsBuild(p->vips, operation, &out, error);
  if (r == 0) r = vips_image_write(out, memory);
  const auto t1 = std::chrono::steady_clock::now();
  if (r != 0 && error->empty()) *error = vips_error_buffer();
  // The error buffer accumulates across calls; clearing it keeps this round's text out of the next
  // one's.
  vips_error_clear();
  if (out) g_object_unref(out);
  g_object_unref(memory);
  return r != 0 ? -1 : Ms(t0, t1);
}
