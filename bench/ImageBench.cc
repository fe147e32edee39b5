// Image conversions and colour reduction on a 4000 x 3000 photo-like
// picture, beside the bare X transfers of the same size.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "image/Reduce.h"

namespace {

constexpr int W = 4000, H = 3000;

// Smooth shading, a few hard-edged shapes and sensor-like noise.
RasterImage* PhotoLike() {
  // Built on the first call and then kept for the life of the process. The static holds one
  // reference, so a caller that passes the picture to a function that consumes one must raise
  // references first, or the shared picture would be freed under later benchmarks.
  static RasterImage* im = nullptr;
  if (im) return im;
  im = ImageCreateRgb(W, H);
  // The fixed seed gives the same noise on every run, so a PPM written by one run can be measured
  // against the picture rebuilt in another.
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      double fx = x / static_cast<double>(W), fy = y / static_cast<double>(H);
      double r = 120 + 90 * std::sin(fx * 5.1 + fy * 1.3),
             g = 110 + 80 * std::cos(fy * 4.2 - fx * 0.7), b = 100 + 70 * std::sin((fx + fy) * 3.3);
      double dx = fx - 0.6, dy = fy - 0.4;
      // A disc in fractional coordinates, an ellipse in pixels: the radius is sqrt(0.03), about
      // 0.173, so it reaches some 693 pixels sideways and 520 up and down from (2400, 1200).
      if (dx * dx + dy * dy < 0.03) r = 230 - 60 * fy, g = 200 - 50 * fx, b = 60;
      if (fx > 0.1 && fx < 0.3 && fy > 0.6 && fy < 0.9) r = 30 + 40 * fx, g = 60, b = 150 + 60 * fy;
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 3;
      double c[3] = {r, g, b};
      for (int k = 0; k < 3; k++) {
        double v = c[k] + noise(rng);
        // Clamped before the cast, because converting a double outside 0..255 to unsigned char is
        // undefined. Values inside the range are truncated, so 99.8 becomes 99.
        p[k] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return im;
}

// The picture for the peer program: DORV_BENCH_PPM=path writes it and exits.
struct PpmWriter {
  // Runs during static initialization, before main, so with the variable set no benchmark starts.
  // This object is defined before psnrOfFile and therefore wins when both variables are set.
  PpmWriter() {
    const char* path = getenv("DORV_BENCH_PPM");
    if (!path) return;
    FILE* f = fopen(path, "wb");
    if (!f) exit(1);
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    bool ok =
        fwrite(PhotoLike()->pixels, 3, static_cast<size_t>(W) * H, f) == static_cast<size_t>(W) * H;
    // fclose stands first so that the file is closed even after a short write, and so that an
    // error found while flushing the last buffer also gives exit status 1.
    ok = fclose(f) == 0 && ok;
    exit(ok ? 0 : 1);
  }
} ppmWriter;

// Peak signal-to-noise ratio of a picture against PhotoLike(), in dB over
// every RGB sample: the one formula for ours and the peers'.
double Psnr(const unsigned char* rgb) {
  // The caller's buffer must hold W * H * 3 = 36,000,000 bytes in the same row order as
  // PhotoLike(); no size is passed to check it.
  const unsigned char* ref = PhotoLike()->pixels;
  const size_t n = static_cast<size_t>(W) * H * 3;
  double sum = 0;
  for (size_t i = 0; i < n; i++) {
    double d = static_cast<double>(rgb[i]) - ref[i];
    sum += d * d;
  }
  // An identical picture would divide by zero, so it yields infinity. If every sample is off by
  // one, sum equals n and the result is 10 * log10(65025), about 48.13 dB.
  return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// DORV_BENCH_PSNR=path prints the PSNR of a binary PPM of that size and exits.
struct PsnrOfFile {
  PsnrOfFile() {
    const char* path = getenv("DORV_BENCH_PSNR");
    if (!path) return;
    FILE* f = fopen(path, "rb");
    int w = 0, h = 0, maxval = 0;
    // The tests run left to right, so a null f is never read. The final fgetc takes the single
    // whitespace byte after maxval; left in place, it would shift every sample by one byte.
    if (!f || fscanf(f, "P6 %d %d %d", &w, &h, &maxval) != 3 || w != W || h != H || maxval != 255 ||
        fgetc(f) == EOF)
      exit(1);
    std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
    bool ok = fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    fclose(f);
    if (!ok) exit(1);
    printf("%.2f\n", Psnr(rgb.data()));
    exit(0);
  }
} psnrOfFile;

// A private Xvfb per depth, started on first use.
struct Server {
  pid_t pid = -1;
  XtAppContext app = nullptr;
  Display* dpy = nullptr;
  Widget shell = nullptr;
};

Server& ServerOf(int depth) {
  // Indexed directly by depth, so the valid range is 0 to 32.
  static Server servers[33];
  Server& s = servers[depth];
  // A non-null dpy is the only mark of a started server. After a failure it stays null, which is
  // what the benchmarks test before they skip.
  if (s.dpy) return s;
  int fds[2];
  if (pipe(fds) != 0) return s;
  char screen[32], fd[16];
  snprintf(screen, sizeof screen, "1024x768x%d", depth);
  // Xvfb chooses a free display number itself and writes it, followed by a newline, to the
  // descriptor named by -displayfd. The pipe's write end therefore has to stay open across the
  // exec.
  snprintf(fd, sizeof fd, "%d", fds[1]);
  s.pid = fork();
  if (s.pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // Reached only if the exec fails. _exit leaves out the static destructors and stdio buffers
    // that the child copied from the parent.
    _exit(127);
  }
  // With the parent's copy closed, a server that dies early gives end of file on the pipe at once
  // instead of a wait for the timeout.
  close(fds[1]);
  std::string number;
  char c;
  // The loop below waits up to 20 seconds for each byte and stops at the newline, end of file or
  // timeout. Reading "99\n" leaves "99" and so the display name ":99"; no digits at all means
  // failure.
  struct pollfd p = {fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return s;
  std::string name = ":" + number;
  XtToolkitInitialize();
  s.app = XtCreateApplicationContext();
  int argc = 0;
  s.dpy = XtOpenDisplay(s.app, name.c_str(), "dorvbench", "Dorvbench", nullptr, 0, &argc, nullptr);
  if (s.dpy)
    s.shell = XtVaAppCreateShell("dorvbench", "Dorvbench", applicationShellWidgetClass, s.dpy,
                                 XtNwidth, 10, XtNheight, 10, nullptr);
  return s;
}

// Acts from a static destructor at normal exit. The list of depths has to cover each depth the
// benchmarks use, since an Xvfb left out of it would outlive this process.
struct ServerReaper {
  ~ServerReaper() {
    for (int d : {8, 16, 24}) {
      Server& s = ServerOf(d);
      // The pid is -1 when the pipe or the fork failed, and kill with -1 would signal every
      // process this user may signal.
      if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
      }
    }
  }
} reaper;

// The contents are undefined until something is drawn, and the caller frees the pixmap.
Pixmap BigPixmap(Server& s, int depth, int w = W, int h = H) {
  return XCreatePixmap(s.dpy, DefaultRootWindow(s.dpy), static_cast<unsigned>(w),
                       static_cast<unsigned>(h), static_cast<unsigned>(depth));
}

// The photo-like picture at w x h: tiles of the 4000 x 3000 one.
RasterImage* PhotoLikeAt(int w, int h) {
  if (w == W && h == H) return PhotoLike();
  static RasterImage* big = nullptr;
  // Only the latest size is kept. Asking for another size releases the previous picture, so a
  // pointer from an earlier call must not be held across this one.
  if (big && big->width == w && big->height == h) return big;
  if (big) ImageRelease(big);
  big = ImageCreateRgb(w, h);
  // Row y copies source row y % H, and the last tile is cut to what remains of the width. At w =
  // 5000, each row takes 4000 pixels and then 1000; row 3500 comes from source row 500.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += W)
      memcpy(big->pixels + (static_cast<size_t>(y) * w + x) * 3,
             PhotoLike()->pixels + static_cast<size_t>(y % H) * W * 3,
             static_cast<size_t>(w - x < W ? w - x : W) * 3);
  return big;
}

void BM_BarePutImage24(benchmark::State& state) {
  Server& s = ServerOf(24);
  if (!s.dpy) return state.SkipWithError("no Xvfb");
  Pixmap pm = BigPixmap(s, 24);
  XImage* xi = XCreateImage(s.dpy, DefaultVisual(s.dpy, 0), 24, ZPixmap, 0, nullptr, W, H, 32, 0);
  // Xlib worked out bytes_per_line when the image was created without data, so the buffer is sized
  // from it rather than from W * 3. It comes from calloc because XDestroyImage frees it.
  xi->data = static_cast<char*>(calloc(static_cast<size_t>(xi->bytes_per_line), H));
  GC gc = XCreateGC(s.dpy, pm, 0, nullptr);
  for (auto _ : state) {
    XPutImage(s.dpy, pm, gc, xi, 0, 0, 0, 0, W, H);
    // XPutImage only sends the request. The round trip makes the time include the server's own
    // work.
    XSync(s.dpy, False);
  }
  XFreeGC(s.dpy, gc);
  XDestroyImage(xi);
  XFreePixmap(s.dpy, pm);
}

// A w x h image of the display's depth in an MIT-SHM segment of its own,
// attached for the benchmark's length.
struct BareSegment {
  Display* dpy;
  // Kept beside the image for as long as the segment is attached, since the XShm calls made with
  // the image depend on it.
  XShmSegmentInfo info{};
  XImage* xi;
  BareSegment(Display* d, int w, int h, bool writable) : dpy(d) {
    xi = XShmCreateImage(dpy, DefaultVisual(dpy, 0), static_cast<unsigned>(DefaultDepth(dpy, 0)),
                         ZPixmap, nullptr, &info, static_cast<unsigned>(w),
                         static_cast<unsigned>(h));
    const size_t bytes = static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(h);
    info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    info.shmaddr = xi->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    memset(xi->data, 0, bytes);
    // The server only reads the segment for a put but writes into it for a get, so BareShmGetImage
    // asks for a writable one.
    info.readOnly = writable ? False : True;
    XShmAttach(dpy, &info);
    // The server must have attached before the id is removed below. After the removal the memory
    // lasts until both sides detach, so even a crash leaves no segment behind.
    XSync(dpy, False);
    shmctl(info.shmid, IPC_RMID, nullptr);
  }
  ~BareSegment() {
    XShmDetach(dpy, &info);
    XSync(dpy, False);
    shmdt(info.shmaddr);
    xi->data = nullptr;
    XDestroyImage(xi);
  }
  // A copy would detach the same segment and destroy the same image a second time.
  BareSegment(const BareSegment&) = delete;
  BareSegment& operator=(const BareSegment&) = delete;
};

// The same transfer through one MIT-SHM segment of the whole picture
// (width and height as arguments).
void BareShmPutImage(benchmark::State& state, int depth) {
  Server& s = ServerOf(depth);
  if (!s.dpy || !XShmQueryExtension(s.dpy)) return state.SkipWithError("no Xvfb with MIT-SHM");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Pixmap pm = BigPixmap(s, depth, w, h);
  {
    BareSegment seg(s.dpy, w, h, false);
    GC gc = XCreateGC(s.dpy, pm, 0, nullptr);
    for (auto _ : state) {
      // The last argument asks for no completion event; the XSync that follows is what shows that
      // the server has finished with the segment.
      XShmPutImage(s.dpy, pm, gc, seg.xi, 0, 0, 0, 0, static_cast<unsigned>(w),
                   static_cast<unsigned>(h), False);
      XSync(s.dpy, False);
    }
    XFreeGC(s.dpy, gc);
  }
  XFreePixmap(s.dpy, pm);
}

void ImageToPixmap(benchmark::State& state, int depth) {
  Server& s = ServerOf(depth);
  if (!s.dpy) return state.SkipWithError("no Xvfb");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // Fetched before the loop, so building or tiling the picture is never timed.
  RasterImage* im = PhotoLikeAt(w, h);
  Pixmap pm = BigPixmap(s, depth, w, h);
  for (auto _ : state) {
    im->references++;  // the conversion consumes one
    if (!ImageToColormapPixmap(im, s.shell, &pm, DefaultColormap(s.dpy, 0)))
      return state.SkipWithError("failed");
    XSync(s.dpy, False);
  }
  XFreePixmap(s.dpy, pm);
}

void BM_BareGetImage24(benchmark::State& state) {
  Server& s = ServerOf(24);
  if (!s.dpy) return state.SkipWithError("no Xvfb");
  Pixmap pm = BigPixmap(s, 24);
  for (auto _ : state) {
    // XGetImage waits for its reply, so no XSync is needed. Each iteration also times allocating
    // and freeing the image, which the shared-memory variant avoids by reusing one segment.
    XImage* xi = XGetImage(s.dpy, pm, 0, 0, W, H, AllPlanes, ZPixmap);
    benchmark::DoNotOptimize(xi->data[0]);
    XDestroyImage(xi);
  }
  XFreePixmap(s.dpy, pm);
}

// The whole picture written by the server into one shared segment.
void BareShmGetImage(benchmark::State& state, int depth) {
  Server& s = ServerOf(depth);
  if (!s.dpy || !XShmQueryExtension(s.dpy)) return state.SkipWithError("no Xvfb with MIT-SHM");
  Pixmap pm = BigPixmap(s, depth);
  {
    BareSegment seg(s.dpy, W, H, true);
    for (auto _ : state) {
      XShmGetImage(s.dpy, pm, seg.xi, 0, 0, AllPlanes);
      benchmark::DoNotOptimize(seg.xi->data[0]);
    }
  }
  XFreePixmap(s.dpy, pm);
}

void PixmapToImage(benchmark::State& state, int depth) {
  Server& s = ServerOf(depth);
  if (!s.dpy) return state.SkipWithError("no Xvfb");
  RasterImage* im = PhotoLike();
  Pixmap pm = BigPixmap(s, depth);
  // The pixmap is filled once, outside the timing, so that the loop reads back the real picture.
  // The extra reference is for this conversion to consume.
  im->references++;
  ImageToColormapPixmap(im, s.shell, &pm, DefaultColormap(s.dpy, 0));
  for (auto _ : state) {
    RasterImage* back = ImageFromPixmap(s.shell, pm, DefaultColormap(s.dpy, 0));
    benchmark::DoNotOptimize(back->pixels[0]);
    // Each iteration gets an image of its own and must release it, so the release is part of the
    // measured time.
    ImageRelease(back);
  }
  XFreePixmap(s.dpy, pm);
}

// Drawing the RGB picture on a PseudoColor canvas: reduction to the
// palette's 256 cells, cell allocation, rendering and the transfer.
void BM_ImageToPixmapPseudoColor8(benchmark::State& state) {
  Server& s = ServerOf(8);
  if (!s.dpy) return state.SkipWithError("no Xvfb");
  RasterImage* im = PhotoLike();
  // Made once before the loop, so creating the palette is not timed and every iteration draws
  // through the same colormap.
  ColorPalette* p = PaletteNewPrivate(s.shell);
  Pixmap pm = BigPixmap(s, 8);
  for (auto _ : state) {
    im->references++;
    if (!ImageToColormapPixmap(im, s.shell, &pm, p->colormap)) return state.SkipWithError("failed");
    XSync(s.dpy, False);
  }
  XFreePixmap(s.dpy, pm);
  PaletteFree(p);
}

void BM_ImageReduceColors256(benchmark::State& state) {
  RasterImage* im = PhotoLike();
  for (auto _ : state) {
    im->references++;
    RasterImage* out = ImageReduceColors(im, 256, 0);
    benchmark::DoNotOptimize(out->pixels[0]);
    ImageRelease(out);
  }
  // One more reduction after the timed loop supplies the picture for the quality figure, which
  // keeps the expansion and the PSNR out of the time.
  im->references++;
  RasterImage* out = ImageReduceColors(im, 256, 0);
  std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
  // Psnr needs plain RGB, so a mapped result is expanded through its colour table: index 5 copies
  // bytes 15 to 17. A mapSize of 0 means the pixels are RGB already.
  for (size_t i = 0; i < static_cast<size_t>(W) * H; i++)
    memcpy(&rgb[i * 3],
           out->mapSize ? out->mapColors + static_cast<size_t>(ImageIndexAt(out, i)) * 3
                        : out->pixels + i * 3,
           3);
  ImageRelease(out);
  state.counters["psnr_db"] = Psnr(rgb.data());
}

}  // namespace

// BENCHMARK takes a function with only the state as parameter, so these wrappers fix the depth.
void BM_BareShmPutImage24(benchmark::State& state) { BareShmPutImage(state, 24); }
void BM_ImageToPixmap24(benchmark::State& state) { ImageToPixmap(state, 24); }
void BM_BareShmGetImage24(benchmark::State& state) { BareShmGetImage(state, 24); }
void BM_PixmapToImage24(benchmark::State& state) { PixmapToImage(state, 24); }
// A 16-bit TrueColor display: two bytes a pixel, packed 5-6-5.
void BM_BareShmPutImage16(benchmark::State& state) { BareShmPutImage(state, 16); }
void BM_ImageToPixmap16(benchmark::State& state) { ImageToPixmap(state, 16); }
void BM_BareShmGetImage16(benchmark::State& state) { BareShmGetImage(state, 16); }
void BM_PixmapToImage16(benchmark::State& state) { PixmapToImage(state, 16); }

// Real time is reported because much of the work happens in the Xvfb process, which this process's
// CPU time would miss.
BENCHMARK(BM_BarePutImage24)->Unit(benchmark::kMillisecond)->UseRealTime();
// scripts/bench-image interleaves their repetitions, so that both see the
// same machine.
BENCHMARK(BM_BareShmPutImage24)->Args({W, H})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageToPixmap24)->Args({W, H})->Unit(benchmark::kMillisecond)->UseRealTime();
// Args become range(0) and range(1), here 8000 and 6000, four times the pixels of the pair above.
BENCHMARK(BM_BareShmPutImage24)->Args({2 * W, 2 * H})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageToPixmap24)->Args({2 * W, 2 * H})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGetImage24)->Unit(benchmark::kMillisecond)->UseRealTime();
// The readback benchmarks take no Args, because their functions always use W x H.
BENCHMARK(BM_BareShmGetImage24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmapToImage24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareShmPutImage16)->Args({W, H})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageToPixmap16)->Args({W, H})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareShmGetImage16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmapToImage16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageToPixmapPseudoColor8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageReduceColors256)->Unit(benchmark::kMillisecond)->UseRealTime();
