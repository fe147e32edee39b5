// Real 32767 x 32767 pictures in small files (a GIF of one colour, a white
// G4 fax page), opened by the program when the memory left cannot hold them:
// the X server's address space ends a gigabyte above what it uses, short of
// the pixmap (4 GiB at 32 bits a pixel), or a gigabyte above the pixmap,
// short of the canvas's picture beside it, or the program's own ends short
// of its copy (1 GiB; with a transparency mask beside it, 2 GiB). The open
// alert says why at once, nothing of the picture is made, and the program
// goes on answering.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../unit/FormatTestUtil.h"
#include "Editres.h"
#include "XServer.h"

namespace {

using namespace fmttest;

const int kSide = 32767;

// A white page, one bit a pixel, in CCITT group 4: each row codes as
// "same as the row above". With `mask`, an opaque transparency mask of the
// same size, coded alike, in a second directory.
bool WriteG4Page(const std::string& path, bool mask) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  std::vector<unsigned char> row((kSide + 7) / 8, 0);
  bool ok = true;
  for (int page = 0; page < (mask ? 2 : 1) && ok; page++) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kSide));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kSide));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page ? PHOTOMETRIC_MASK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(kSide));
    if (page) std::fill(row.begin(), row.end(), 0xFF);
    for (int y = 0; y < kSide && ok; y++)
      ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    ok = ok && TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return ok;
}

bool WriteWhiteG4(const std::string& path) { return WriteG4Page(path, false); }
bool WriteMaskedG4(const std::string& path) { return WriteG4Page(path, true); }

// A "Vm...:" figure of a process, in bytes.
uint64_t ProcessFigure(pid_t pid, const char* key) {
  std::string status = dorvtest::ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find(key);
  if (at == std::string::npos) return 0;
  return strtoull(status.c_str() + at + strlen(key), nullptr, 10) * 1024;
}

// The address space the program takes once its tool box is up.
uint64_t IdleAddressSpace(const std::string& dir) {
  dorvtest::DorvProcess idle(dorvtest::DefaultServer().name(),
                             {"-nowarn", "-rcFile", dorvtest::WriteDefaultPalette(dir)});
  Display* dpy = dorvtest::DefaultServer().open();
  if (!dpy) return 0;
  Window toolbox = dorvtest::WaitForWindow(dpy, " Dorv/2 980606");
  uint64_t size = toolbox ? ProcessFigure(idle.pid(), "VmSize:") : 0;
  XCloseDisplay(dpy);
  return size;
}

struct HugeFile {
  const char* name;
  bool (*write)(const std::string& path);
  // The program's address space beyond its idle size, in quarters of a
  // GiB: short of what the file's picture takes in it.
  int programQuarters;
};

void PrintTo(const HugeFile& f, std::ostream* os) { *os << f.name; }

bool WriteOneColourGif(const std::string& path) {
  Bytes b = DensestGif(kSide, kSide);
  WriteBytes(path, b);
  return b.size() < 1000000;
}

// The process at the other end of a local connection.
pid_t ServerPid(Display* dpy) {
  ucred credentials;
  socklen_t size = sizeof credentials;
  if (getsockopt(ConnectionNumber(dpy), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return 0;
  return credentials.pid;
}

// Lowers a running process's address-space limit for a while.
class AddressSpaceCap {
 public:
  AddressSpaceCap(pid_t pid, rlim_t limit) : pid_(pid) {
    struct rlimit cap = {limit, limit};
    ok_ = pid > 0 && prlimit(pid, RLIMIT_AS, &cap, &old_) == 0;
  }
  ~AddressSpaceCap() {
    if (ok_) prlimit(pid_, RLIMIT_AS, &old_, nullptr);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_;
  struct rlimit old_ = {};
  bool ok_ = false;
};

// The tool box's alert of a 32767 x 32767 picture refused, whose reason the
// program also notes on its error stream; the tool box and the alert's OK
// button, or 0 after a failure.
void WaitForMemoryAlert(Display* dpy, dorvtest::DorvProcess& proc, Window* toolbox, Window* ok) {
  *toolbox = dorvtest::WaitForWindow(dpy, " Dorv/2 980606");
  ASSERT_NE(*toolbox, 0u) << proc.err();
  *ok = dorvtest::EditresWaitForWidget(dpy, *toolbox, "alert..ok");
  ASSERT_NE(*ok, 0u) << proc.err();
  EXPECT_NE(proc.err().find("Not enough memory for a 32767 x 32767 picture\n"), std::string::npos)
      << proc.err();
}

// Still answering: the alert goes at a click, the tool box at a question.
void ExpectAlertGoesAndProgramAnswers(Display* dpy, dorvtest::DorvProcess& proc, Window toolbox,
                                      Window ok) {
  dorvtest::ClickIn(dpy, ok, 3, 3);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy, ok));
  EXPECT_TRUE(dorvtest::EditresSync(dpy, toolbox, std::chrono::seconds(2)));
  EXPECT_TRUE(proc.running());
}

class HugePictureOpen : public ::testing::TestWithParam<HugeFile> {};

TEST_P(HugePictureOpen, AlertShowsBeforeAnyDecoding) {
  ScratchDir dir;
  const std::string path = dir.file(GetParam().name);
  ASSERT_TRUE(GetParam().write(path));
  const uint64_t idle = IdleAddressSpace(dir.path());
  ASSERT_GT(idle, 0u);
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  XSetErrorHandler(dorvtest::IgnoreXError);
  const pid_t server = ServerPid(dpy);
  ASSERT_GT(server, 0);
  const uint64_t gib = UINT64_C(1) << 30;
  // The server's pixmap of the picture, at 32 bits a pixel.
  const uint64_t pixmap = static_cast<uint64_t>(kSide) * kSide * 4;
  const struct {
    const char* name;
    uint64_t serverRoom;  // 0: the server is not limited
  } shorts[] = {
      // The canvas keeps the pixmap it was made from beside a picture of
      // its own. First: a limit once lowered may not be raised again.
      {"the server's address space, room for one pixmap", pixmap + gib},
      {"the server's address space", gib},
      {"the program's address space", 0},
  };
  for (const auto& shortOf : shorts) {
    SCOPED_TRACE(shortOf.name);
    const bool serverShort = shortOf.serverRoom != 0;
    std::unique_ptr<AddressSpaceCap> serverCap;
    if (serverShort) {
      serverCap = std::make_unique<AddressSpaceCap>(
          server, static_cast<rlim_t>(ProcessFigure(server, "VmSize:") + shortOf.serverRoom));
      ASSERT_TRUE(serverCap->ok());
    }
    const rlim_t limit = serverShort
                             ? RLIM_INFINITY
                             : static_cast<rlim_t>(idle + gib / 4 * GetParam().programQuarters);
    dorvtest::DorvProcess proc(
        dorvtest::DefaultServer().name(),
        {"-nowarn", "-rcFile", dorvtest::WriteDefaultPalette(dir.path()), path}, true, {}, [limit] {
          struct rlimit rl = {limit, limit};
          setrlimit(RLIMIT_AS, &rl);
        });
    Window toolbox = 0, ok = 0;
    WaitForMemoryAlert(dpy, proc, &toolbox, &ok);
    if (HasFatalFailure()) return;
    // Nothing of the picture was made: a decode would have touched a gigabyte.
    const uint64_t peak = ProcessFigure(proc.pid(), "VmHWM:");
    EXPECT_LT(peak, UINT64_C(256) << 20) << "peak resident " << (peak >> 20) << " MiB";
    EXPECT_EQ(dorvtest::FindWindowByName(dpy, path), 0u) << "no canvas for it";
    ExpectAlertGoesAndProgramAnswers(dpy, proc, toolbox, ok);
  }
  XCloseDisplay(dpy);
}

// A new canvas of the largest size, asked for on the command line, when the
// server has room for no picture of it: the alert says why and no canvas
// without a picture opens.
TEST(HugeNewCanvas, RefusedWhenTheServerHasNoRoomForItsPicture) {
  ScratchDir dir;
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  XSetErrorHandler(dorvtest::IgnoreXError);
  const pid_t server = ServerPid(dpy);
  ASSERT_GT(server, 0);
  AddressSpaceCap serverCap(
      server, static_cast<rlim_t>(ProcessFigure(server, "VmSize:") + (UINT64_C(1) << 30)));
  ASSERT_TRUE(serverCap.ok());
  dorvtest::DorvProcess proc(dorvtest::DefaultServer().name(),
                             {"-nowarn", "-rcFile", dorvtest::WriteDefaultPalette(dir.path()),
                              "-popped", "-size", "32767x32767"});
  Window toolbox = 0, ok = 0;
  WaitForMemoryAlert(dpy, proc, &toolbox, &ok);
  if (HasFatalFailure()) return;
  EXPECT_EQ(dorvtest::FindWindowByName(dpy, "Dorv"), 0u) << "no canvas without its picture";
  ExpectAlertGoesAndProgramAnswers(dpy, proc, toolbox, ok);
  XCloseDisplay(dpy);
}

// The masked page's picture (1 GiB) fits in 1.5 GiB; with its mask it
// does not.
INSTANTIATE_TEST_SUITE_P(Files, HugePictureOpen,
                         ::testing::Values(HugeFile{"Gif", WriteOneColourGif, 3},
                                           HugeFile{"G4Tiff", WriteWhiteG4, 3},
                                           HugeFile{"MaskedG4Tiff", WriteMaskedG4, 6}),
                         [](const ::testing::TestParamInfo<HugeFile>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
