// What a save does to a file besides its picture, for every writer of the
// format table, as root and as an ordinary user: FIFOs and devices stay,
// owner, group and mode stay, hard links keep seeing the picture, a save
// killed at any point of its write leaves the old or the new picture (or
// the whole new one beside it, named after it, which the next save
// removes), and every failure's alert names the step and the reason.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "FullDisk.h"
#include "Traced.h"
#include "canvas/Canvas.h"
#include "canvas/SaveLoad.h"
#include "dialogs/FileBrowser.h"
#include "formats/Format.h"
#include "paint/Paint.h"
#include "image/ImageX.h"

namespace {

using dorvtest::SyscallEntry;
using dorvtest::TraceAction;
using dorvtest::TraceDecision;
using dorvtest::TraceResult;

constexpr int kWidth = 160, kHeight = 120;

std::string Read(const std::string& path) { return dorvtest::ReadFile(path); }

void Write(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// A directory owned by whoever saves in it.
struct Folder {
  explicit Folder(bool user) {
    char tmpl[] = "/tmp/dorvcasesXXXXXX";
    path = mkdtemp(tmpl);
    if (user) {
      const dorvtest::SecondUser& u = dorvtest::TestUser();
      EXPECT_EQ(chown(path.c_str(), u.uid, u.gid), 0);
    }
    chmod(path.c_str(), 0755);
  }
  ~Folder() {
    chmod(path.c_str(), 0755);
    system(("rm -rf '" + path + "'").c_str());
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Only the picture: the creation time of PNG and EPS files differs from
// one write to the next.
std::string Normal(const std::string& bytes) {
  std::string s = bytes;
  size_t at = s.find("tIME");
  if (s.size() > 4 && s.compare(1, 3, "PNG") == 0 && at != std::string::npos && at + 4 + 7 + 4 <= s.size())
    s.replace(at + 4, 11, 11, '\0');
  at = s.find("%%CreationDate: ");
  if (at != std::string::npos) s.erase(at, s.find('\n', at) - at);
  return s;
}

// The writer lent one reference, as the save command lends it.
int WriteWith(ImageWriteProc writer, const std::string& path, RasterImage* image) {
  int before = image->references;
  image->references++;
  int result = writer(path.c_str(), image);
  if (image->references > before) image->references--;
  return result;
}

struct Who {
  const char* name;
  bool user;
};
const Who kWho[] = {{"root", false}, {"user", true}};

// Takes the user's ids for file access in this process and back: the X
// connection is open already, so the save and its alert run as they would
// for that user.
struct AsUser {
  explicit AsUser(bool on) : on(on) {
    if (!on) return;
    groups.resize(static_cast<size_t>(getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
    const dorvtest::SecondUser& u = dorvtest::TestUser();
    gid_t groups[] = {u.gid, u.shared};
    EXPECT_EQ(setgroups(2, groups), 0);
    EXPECT_EQ(setegid(u.gid), 0);
    EXPECT_EQ(seteuid(u.uid), 0);
  }
  ~AsUser() {
    if (!on) return;
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
    EXPECT_EQ(setgroups(groups.size(), groups.data()), 0);
  }
  bool on;
  std::vector<gid_t> groups;
};

// Everything a save must keep about a file besides its bytes.
struct Facts {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::map<std::string, std::string> attributes;  // every extended attribute root sees
  int flags = -1;                                 // the inode flags chattr sets
  bool operator==(const Facts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Facts& f) {
  os << "owner " << f.uid << ":" << f.gid << " mode " << std::oct << f.mode << std::dec << " links "
     << f.links << " flags 0x" << std::hex << f.flags << std::dec;
  for (const auto& [name, value] : f.attributes) {
    os << " " << name << "=";
    for (unsigned char c : value) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      os << (isprint(c) ? std::string(1, static_cast<char>(c)) : std::string(hex));
    }
  }
  return os;
}

Facts FactsOf(const std::string& path) {
  Facts f;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return f;
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  f.mode = st.st_mode & 07777;
  f.links = st.st_nlink;
  std::vector<char> names(XATTR_LIST_MAX), value(XATTR_SIZE_MAX);
  ssize_t n = listxattr(path.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(strlen(names.data() + at)) + 1) {
    ssize_t v = getxattr(path.c_str(), names.data() + at, value.data(), value.size());
    f.attributes[names.data() + at] =
        v < 0 ? "(unreadable)" : std::string(value.data(), static_cast<size_t>(v));
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &f.flags) != 0) f.flags = -1;
  if (fd >= 0) close(fd);
  return f;
}

// An ACL in setfacl's words ("u:dorvtest:rw"), a folder's default one, or
// none at all ("").
bool SetAcl(const std::string& path, const std::string& acl, bool folderDefault = false) {
  const std::string command = acl.empty() ? "setfacl -b '" + path + "'"
                                          : std::string("setfacl ") + (folderDefault ? "-d " : "") +
                                                "-m '" + acl + "' '" + path + "'";
  return system(command.c_str()) == 0;
}

// Sets and clears inode flags as chattr does; false with errno.
bool ChangeFlags(const std::string& path, int set, int clear) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = (flags | set) & ~clear;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  int e = errno;
  if (fd >= 0) close(fd);
  errno = e;
  return ok;
}

// Whether the user, in this process, may write the file.
bool UserMayWrite(const std::string& path) {
  AsUser as(true);
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A folder on the disk under /tmp (ext4 here) or on a tmpfs of its own,
// owned by whoever saves in it.
struct Place {
  Place(bool tmpfs, bool user) {
    if (tmpfs) {
      disk = std::make_unique<FullDisk>("size=8m");
      if (!disk->ok()) return;
      path = disk->path;
      EXPECT_EQ(chmod(path.c_str(), 0755), 0);
      if (user) {
        EXPECT_EQ(chown(path.c_str(), dorvtest::TestUser().uid, dorvtest::TestUser().gid), 0);
      }
    } else {
      folder = std::make_unique<Folder>(user);
      path = folder->path;
    }
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::unique_ptr<Folder> folder;
  std::unique_ptr<FullDisk> disk;
  std::string path;
};

// Sets the umask for as long as it lives.
struct Umask {
  explicit Umask(mode_t mask) : old(umask(mask)) {}
  ~Umask() { umask(old); }
  mode_t old;
};

class SaveCases : public AppFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(dorvtest::TestUser().ok()) << dorvtest::TestUser().error;
    row = FormatTableRow(GetParam());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->writer, nullptr);
    oldPicture = Picture(0);
    newPicture = Picture(1);
    RasterImage* shown = ImageFromPixmap(top, newPixmap, DefaultColormap(dpy, DefaultScreen(dpy)));
    ASSERT_NE(shown, nullptr);
    paint = CanvasOpenImage(top, "cases", shown, 1);
    ASSERT_NE(paint, nullptr);
    Drain();
  }
  void TearDown() override {
    if (oldPicture) ImageRelease(oldPicture);
    if (newPicture) ImageRelease(newPicture);
  }
  // A picture of many colours held by the server, as a canvas's is: the
  // XPM writer reads the pixmap.
  RasterImage* Picture(int which, int kWidth = ::kWidth, int kHeight = ::kHeight) {
    int screen = DefaultScreen(dpy);
    Pixmap pm = XCreatePixmap(dpy, RootWindow(dpy, screen), static_cast<unsigned>(kWidth),
                              static_cast<unsigned>(kHeight),
                              static_cast<unsigned>(DefaultDepth(dpy, screen)));
    XImage* xi = XGetImage(dpy, pm, 0, 0, static_cast<unsigned>(kWidth),
                           static_cast<unsigned>(kHeight), AllPlanes, ZPixmap);
    // Noise on ramps: no writer packs it into a few bytes.
    unsigned long seed = which ? 12345 : 54321;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        seed = seed * 1103515245 + 12345;
        unsigned long noise = (seed >> 16) & 0x3F;
        unsigned long r = static_cast<unsigned long>(x * 191 / kWidth) + noise;
        unsigned long g = static_cast<unsigned long>(y * 191 / kHeight) + (noise ^ 0x2A);
        unsigned long b = which ? noise * 3 : 255 - r;
        XPutPixel(xi, x, y, r << 16 | g << 8 | b);
      }
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XPutImage(dpy, pm, gc, xi, 0, 0, 0, 0, static_cast<unsigned>(kWidth),
              static_cast<unsigned>(kHeight));
    XFreeGC(dpy, gc);
    XDestroyImage(xi);
    XSync(dpy, False);
    if (which < 2) (which ? newPixmap : oldPixmap) = pm;
    return ImageFromPixmap(top, pm, DefaultColormap(dpy, screen));
  }
  std::string Name() const {
    static const char* const extensions[] = {"", "gif", "jpg", "png", "png", "ppm",
                                             "eps", "tif", "xbm", "xpm", "xwd"};
    return std::string("a.") + extensions[GetParam()];
  }
  // The bytes the writer gives the new picture under this name.
  std::string Reference() {
    Folder ref(false);
    EXPECT_EQ(WriteWith(row->writer, ref / Name(), newPicture), 0) << FormatGetError();
    return Normal(Read(ref / Name()));
  }
  // The save through the canvas, as the file menu makes it: the alert's
  // text, "" when none came.
  std::string SaveAlert(const std::string& path, bool user, bool* saved = nullptr) {
    XtVaSetValues(paint, XtNdirty, True, nullptr);
    testing::internal::CaptureStdout();
    Boolean ok;
    {
      AsUser as(user);
      ok = stdSaveCommonCallback(paint, path.c_str(), True, FormatWriter(row));
    }
    testing::internal::GetCapturedStdout();
    if (saved) *saved = ok;
    return TakeAlert(paint);
  }
  // The writer in a child of its own, as root or as the user, traced: the
  // report is the writer's result and its error text.
  TraceResult SaveTraced(const std::string& path, bool user,
                         const std::function<TraceDecision(const SyscallEntry&)>& decide) {
    const std::string display = DisplayString(dpy);
    RasterImage* picture = newPicture;
    ImageWriteProc writer = row->writer;
    return dorvtest::RunTraced(
        user ? std::function<bool()>(dorvtest::BecomeTestUser) : std::function<bool()>(),
        [&](int report) {
          // The parent's connection stays the parent's.
          appGlobals.display = XOpenDisplay(display.c_str());
          int result = WriteWith(writer, path, picture);
          std::string text = std::to_string(result) + "|" + FormatGetError();
          if (write(report, text.data(), text.size()) < 0) return 97;
          return result;
        },
        decide);
  }

  // The same, with every write into the file itself failing: a save that
  // copies into the target leaves the new picture beside it.
  TraceResult SaveFailingCopyInto(const std::string& path, bool user) {
    return SaveTraced(path, user, [&](const SyscallEntry& e) {
      TraceDecision d;
      if (dorvtest::IsPwrite(e) && e.fdPath(0) == path) {
        d.action = TraceAction::Fail;
        d.error = EIO;
      }
      return d;
    });
  }

  const ImageFormat* row = nullptr;
  RasterImage* oldPicture = nullptr;
  RasterImage* newPicture = nullptr;
  Pixmap oldPixmap = None, newPixmap = None;
  Widget paint = nullptr;
};

std::string RowName(const ::testing::TestParamInfo<int>& info) {
  std::string name = FormatTableRow(info.param)->name;
  std::string out;
  for (char c : name)
    if (isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::vector<int> WriterRows() {
  std::vector<int> rows;
  for (int i = 0; i < FormatTableSize(); i++)
    if (FormatTableRow(i)->writer) rows.push_back(i);
  return rows;
}

// Its kind and, for a device, its numbers.
std::string Kind(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISCHR(st.st_mode))
    return "char " + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISDIR(st.st_mode)) return "dir";
  return "other";
}

bool MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A folder under `top` whose path is `length` bytes long, made one level
// at a time so that no path that long is needed to make it; "" when it
// cannot be made.
std::string DeepFolder(const std::string& top, size_t length) {
  std::string path = top;
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd >= 0 && path.size() + 1 < length) {
    size_t left = length - path.size() - 1, n = std::min<size_t>(left, 200);
    if (left - n == 1) n--;  // a last level of no name
    const std::string name(n, 'd');
    int next = mkdirat(fd, name.c_str(), 0755) == 0
                   ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : -1;
    close(fd);
    fd = next;
    path += "/" + name;
  }
  if (fd < 0 || path.size() != length) return "";
  close(fd);
  return path;
}

}  // namespace

TEST_P(SaveCases, AFifoADeviceASocketOrAFolderIsRefusedAndStays) {
  struct Node {
    const char* kind;
    std::function<bool(const std::string&)> make;
  } nodes[] = {
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }},
      {"char 1,3",
       [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"socket", MakeSocket},
      {"dir", [](const std::string& p) { return mkdir(p.c_str(), 0777) == 0; }},
  };
  for (const Who& who : kWho)
    for (const Node& node : nodes) {
      SCOPED_TRACE(std::string(who.name) + " onto a " + node.kind);
      Folder dir(who.user);
      const std::string path = dir / Name();
      ASSERT_TRUE(node.make(path)) << strerror(errno);
      chmod(path.c_str(), 0666);
      const std::set<std::string> before = Entries(dir.path);
      bool saved = true;
      EXPECT_EQ(SaveAlert(path, who.user, &saved),
                "Error saving file:\n   " + path + ": not a regular file");
      EXPECT_FALSE(saved);
      EXPECT_EQ(Kind(path), node.kind);
      EXPECT_EQ(Entries(dir.path), before) << "nothing made beside it";
    }
}

// Owner, group and mode stay where the user may give them; what the user
// may not give becomes the user's own, and the save still succeeds.
// Another's file in a sticky folder, which may be written but not
// replaced, takes the new bytes into its own inode.
TEST_P(SaveCases, OwnerGroupAndModeStayWhereTheUserMaySetThem) {
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  struct Case {
    const char* what;
    bool user;
    uid_t ownerBefore;
    gid_t groupBefore;
    mode_t mode;
    uid_t ownerAfter;
    gid_t groupAfter;
    bool stickyFolderOfRoot = false;
  } cases[] = {
      {"root saves the user's file", false, u.uid, u.shared, 0664, u.uid, u.shared},
      {"root saves a set-group-id file", false, u.uid, u.gid, 02775, u.uid, u.gid},
      {"the user saves root's file of a group of theirs", true, 0, u.shared, 0664, u.uid, u.shared},
      {"the user saves root's file of root's group", true, 0, 0, 0666, u.uid, u.gid},
      {"the user saves their set-group-id file", true, u.uid, u.shared, 02775, u.uid, u.shared},
      {"the user saves their set-user-id file", true, u.uid, u.gid, 04755, u.uid, u.gid},
      {"the user saves their file of a group not theirs", true, u.uid, 0, 0664, u.uid, u.gid},
      {"the user saves root's file in root's sticky folder", true, 0, 0, 0666, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir(c.user && !c.stickyFolderOfRoot);
    if (c.stickyFolderOfRoot) {
      ASSERT_EQ(chmod(dir.path.c_str(), 01777), 0);
    }
    const std::string path = dir / Name();
    ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
    ASSERT_EQ(chown(path.c_str(), c.ownerBefore, c.groupBefore), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    bool saved = false;
    EXPECT_EQ(SaveAlert(path, c.user, &saved), "");
    EXPECT_TRUE(saved);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.ownerAfter);
    EXPECT_EQ(st.st_gid, c.groupAfter);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
  }
}

TEST_P(SaveCases, EveryHardLinkShowsTheNewPicture) {
  const std::string want = Reference();
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder dir(who.user);
    const std::string path = dir / Name(), other = dir / "b.link";
    ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
    if (who.user) { ASSERT_EQ(chown(path.c_str(), dorvtest::TestUser().uid, 0), 0); }
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    struct stat before, after, linked;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    TraceResult r = SaveTraced(path, who.user, [](const SyscallEntry&) { return TraceDecision(); });
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.report, "0|");
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    ASSERT_EQ(stat(other.c_str(), &linked), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(linked.st_ino, before.st_ino);
    EXPECT_TRUE(Normal(Read(path)) == want);
    EXPECT_TRUE(Normal(Read(other)) == want);
    EXPECT_EQ(Entries(dir.path), (std::set<std::string>{Name(), "b.link"}));
  }
}

// SIGKILL at chosen points of the write: into the temporary file at 1, 50
// and 99 %, just before it takes the target's place, and for a hard-linked
// target while its bytes are copied in and just before the temporary file
// goes.
TEST_P(SaveCases, AKilledSaveLeavesTheOldOrTheNewPictureAndTheNextSaveTidies) {
  const std::string want = Reference();
  const size_t size = [&] {
    Folder ref(false);
    WriteWith(row->writer, ref / Name(), newPicture);
    return Read(ref / Name()).size();
  }();
  ASSERT_GT(size, 1000u);
  const std::string mark = "/." + Name() + ".dorv-";
  enum Expect { OLD, NEW_BESIDE, ANY_NEW_BESIDE, NEW_BOTH };
  struct Point {
    const char* what;
    bool linked;
    std::function<bool(const SyscallEntry&, const std::string& target)> at;
    Expect expect;
  };
  auto tempAt = [&](double share) {
    return [&, share](const SyscallEntry& e, const std::string&) {
      if (!dorvtest::IsWrite(e) || e.fdPath(0).find(mark) == std::string::npos) return false;
      return e.fdSize(0) + e.args[2] >= static_cast<long long>(share * static_cast<double>(size));
    };
  };
  auto copyAt = [&](double share) {
    return [&, share](const SyscallEntry& e, const std::string& target) {
      return dorvtest::IsPwrite(e) && e.fdPath(0) == target &&
             e.args[3] + e.args[2] >= static_cast<long long>(share * static_cast<double>(size));
    };
  };
  auto renaming = [](const SyscallEntry& e, const std::string&) { return dorvtest::IsRename(e); };
  auto unlinking = [](const SyscallEntry& e, const std::string&) { return dorvtest::IsUnlink(e); };
  const Point points[] = {
      {"writing, 1 %", false, tempAt(0.01), OLD},
      {"writing, 50 %", false, tempAt(0.50), OLD},
      {"writing, 99 %", false, tempAt(0.99), OLD},
      {"before the rename", false, renaming, NEW_BESIDE},
      {"linked, writing, 50 %", true, tempAt(0.50), OLD},
      {"linked, copying in, 1 %", true, copyAt(0.01), ANY_NEW_BESIDE},
      {"linked, copying in, 50 %", true, copyAt(0.50), ANY_NEW_BESIDE},
      {"linked, copying in, 99 %", true, copyAt(0.99), ANY_NEW_BESIDE},
      {"linked, before the temporary file goes", true, unlinking, NEW_BOTH},
  };
  for (const Who& who : kWho)
    for (const Point& p : points) {
      SCOPED_TRACE(std::string(who.name) + ", " + p.what);
      Folder dir(who.user);
      const std::string path = dir / Name(), other = dir / "b.link";
      ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
      if (who.user) {
        ASSERT_EQ(chown(path.c_str(), dorvtest::TestUser().uid, dorvtest::TestUser().gid), 0);
      }
      if (p.linked) { ASSERT_EQ(link(path.c_str(), other.c_str()), 0); }
      const std::string old = Normal(Read(path));
      ASSERT_NE(old, want);
      TraceResult r = SaveTraced(path, who.user, [&](const SyscallEntry& e) {
        TraceDecision d;
        if (p.at(e, path)) d.action = TraceAction::Kill;
        return d;
      });
      ASSERT_EQ(r.error, "");
      ASSERT_TRUE(r.killed) << "the point was reached; the child ended with " << r.report;

      std::vector<std::string> beside;
      for (const std::string& n : Entries(dir.path))
        if (n != Name() && n != "b.link") beside.push_back(n);
      ASSERT_LE(beside.size(), 1u);
      for (const std::string& n : beside)
        EXPECT_EQ(n.substr(0, n.size() - 6), "." + Name() + ".dorv-") << n << " names its target";
      const std::string now = Normal(Read(path));
      const std::string left = beside.empty() ? "" : Normal(Read(dir / beside[0]));
      switch (p.expect) {
        case OLD:
          EXPECT_TRUE(now == old) << "the old picture stays whole";
          break;
        case NEW_BESIDE:
          EXPECT_TRUE(now == old);
          EXPECT_TRUE(left == want) << "the whole new picture is beside it";
          break;
        case ANY_NEW_BESIDE:
          EXPECT_TRUE(left == want) << "the whole new picture is beside it";
          break;
        case NEW_BOTH:
          EXPECT_TRUE(now == want);
          EXPECT_TRUE(left == want);
          break;
      }
      if (p.linked) { EXPECT_TRUE(Read(other) == Read(path)) << "still one file"; }

      // The browser does not show what was left; the next save removes it.
      std::vector<std::string> listed;
      int dirs = 0, files = 0;
      ASSERT_TRUE(FileBrowserListDirectory(dir.path.c_str(), &listed, &dirs, &files));
      for (const std::string& n : beside)
        EXPECT_EQ(std::count(listed.begin(), listed.end(), n), 0) << n << " is listed";
      EXPECT_EQ(files, p.linked ? 2 : 1);
      r = SaveTraced(path, who.user, [](const SyscallEntry&) { return TraceDecision(); });
      EXPECT_EQ(r.report, "0|");
      EXPECT_TRUE(Normal(Read(path)) == want);
      const std::set<std::string> kept =
          p.linked ? std::set<std::string>{Name(), "b.link"} : std::set<std::string>{Name()};
      EXPECT_EQ(Entries(dir.path), kept);
    }
}

// A real disk with 4 KB or 64 KB left, the file alone or with a second
// name: the save fits and every name shows the new picture, or it fails
// with the system's reason and every name keeps the old one. Nothing is
// left beside it either way.
TEST_P(SaveCases, ADiskWithLittleRoomKeepsTheOldPictureOrTakesTheNew) {
  const bool gif = std::string(row->name) == "GIF Format";
  const std::string want = Reference();
  ASSERT_GT(want.size(), 4096u) << "more than the smaller room";
  for (const Who& who : kWho)
    for (off_t room : {4096, 65536})
      for (bool linked : {false, true}) {
        SCOPED_TRACE(std::string(who.name) + ", " + std::to_string(room) + " bytes left" +
                     (linked ? ", linked" : ""));
        FullDisk disk("size=1m");
        ASSERT_TRUE(disk.ok()) << "a tmpfs is needed: " << disk.why;
        const dorvtest::SecondUser& u = dorvtest::TestUser();
        ASSERT_EQ(chmod(disk.path.c_str(), 0755), 0);
        const std::string path = disk.path + "/" + Name(), other = disk.path + "/b.link";
        ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
        if (who.user) {
          ASSERT_EQ(chown(disk.path.c_str(), u.uid, u.gid), 0);
          ASSERT_EQ(chown(path.c_str(), u.uid, u.gid), 0);
        }
        if (linked) {
          ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        const std::string old = Read(path);
        ASSERT_TRUE(disk.Leave(room));
        bool saved = false;
        const std::string alert = SaveAlert(path, who.user, &saved);
        if (saved) {
          EXPECT_EQ(alert, "");
          EXPECT_TRUE(Normal(Read(path)) == want);
        } else {
          const std::string head = "Error saving file:\n   ", full = strerror(ENOSPC);
          EXPECT_TRUE(gif ? alert == head + "Out of space"
                          : alert == head + "Error writing " + path + ": " + full ||
                                (linked && alert == head + "Cannot replace " + path + ": " + full))
              << alert;
          EXPECT_TRUE(Read(path) == old);
        }
        if (room == 4096) {
          EXPECT_FALSE(saved) << "the picture is bigger than the room";
        }
        if (linked) {
          EXPECT_TRUE(Read(other) == Read(path));
        }
        std::set<std::string> kept = {Name(), "filler"};
        if (linked) kept.insert("b.link");
        EXPECT_EQ(disk.Entries(), kept);
      }
}

// A hard-linked target whose new picture fits the disk once but not twice:
// the room is checked before the first old byte is overwritten, so both
// names keep the old picture and the alert says why.
TEST_P(SaveCases, ALinkedFileTheDiskCannotHoldTwiceKeepsTheOldPicture) {
  const bool gif = std::string(row->name) == "GIF Format";
  const std::string want = Reference();
  RasterImage* small = Picture(2, 4, 3);
  ASSERT_NE(small, nullptr);
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    FullDisk disk("size=1m");
    ASSERT_TRUE(disk.ok()) << "a tmpfs is needed: " << disk.why;
    const dorvtest::SecondUser& u = dorvtest::TestUser();
    ASSERT_EQ(chmod(disk.path.c_str(), 0755), 0);
    const std::string path = disk.path + "/" + Name(), other = disk.path + "/b.link";
    ASSERT_EQ(WriteWith(row->writer, path, small), 0) << FormatGetError();
    if (who.user) {
      ASSERT_EQ(chown(disk.path.c_str(), u.uid, u.gid), 0);
      ASSERT_EQ(chown(path.c_str(), u.uid, u.gid), 0);
    }
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const std::string old = Read(path);
    // Room for the new file's pages once, so the copy into the old file's
    // own pages cannot have them.
    ASSERT_GT(want.size(), 4096u);
    ASSERT_TRUE(disk.Leave(static_cast<off_t>((want.size() + 4095) / 4096 * 4096)));
    bool saved = true;
    EXPECT_EQ(SaveAlert(path, who.user, &saved),
              "Error saving file:\n   " +
                  (gif ? std::string("Out of space")
                       : "Cannot replace " + path + ": " + strerror(ENOSPC)));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Read(path) == old);
    EXPECT_TRUE(Read(other) == old);
    EXPECT_EQ(disk.Entries(), (std::set<std::string>{Name(), "b.link", "filler"}));
  }
  ImageRelease(small);
}

// A temporary file that another save still holds is not taken away.
TEST_P(SaveCases, ASaveRemovesOnlyLeftoversNobodyHolds) {
  Folder dir(false);
  const std::string path = dir / Name();
  const std::string stem = "." + Name() + ".dorv-";
  Write(dir / (stem + "Left01"), "left by a killed save");
  Write(dir / (stem + "Held01"), "being written");
  Write(dir / (stem + "toolong1"), "not ours");
  Write(dir / ".b.png.dorv-Other1", "another file's");
  ASSERT_EQ(mkfifo((dir / (stem + "Fifo01")).c_str(), 0600), 0);
  int held = open((dir / (stem + "Held01")).c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(WriteWith(row->writer, path, newPicture), 0) << FormatGetError();
  EXPECT_EQ(Entries(dir.path), (std::set<std::string>{Name(), stem + "Held01", stem + "toolong1",
                                                       ".b.png.dorv-Other1", stem + "Fifo01"}));
  close(held);
}

// The alert names the step that failed and the system's reason: a folder
// that takes no new file, a write that fails part way (the disk filling at
// 1, 50 or 99 %, or the device failing), a sync and a rename that fail.
TEST_P(SaveCases, EveryFailureNamesItsStepAndKeepsTheFile) {
  const bool gif = std::string(row->name) == "GIF Format";
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    {
      Folder dir(who.user);
      const std::string path = dir / Name();
      ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
      const std::string old = Read(path);
      ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
      const std::string missing = dir / "gone/x";
      if (who.user) {
        EXPECT_EQ(SaveAlert(path, true), "Error saving file:\n   Cannot create a file in " +
                                             dir.path + ": " + strerror(EACCES));
      }
      EXPECT_EQ(SaveAlert(missing, who.user), "Error saving file:\n   Cannot create a file in " +
                                                  dir.path + "/gone: " + strerror(ENOENT));
      EXPECT_TRUE(Read(path) == old);
      EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
    }
    const size_t size = [&] {
      Folder ref(false);
      WriteWith(row->writer, ref / Name(), newPicture);
      return Read(ref / Name()).size();
    }();
    const std::string mark = "/." + Name() + ".dorv-";
    // The alert's words before and after the target's name; the reason
    // follows them.
    struct Fault {
      const char* what;
      double share;  // of the write, for write faults
      std::function<bool(const SyscallEntry&)> at;
      int error;
      const char *before, *after;
    };
    std::vector<Fault> faults;
    for (double share : {0.01, 0.50, 0.99})
      faults.push_back({"disk full", share, nullptr, ENOSPC, "Error writing ", ": "});
    faults.push_back({"write fails", 0.5, nullptr, EIO, "Error writing ", ": "});
    faults.push_back({"sync fails", 0, dorvtest::IsFsync, EIO, "Cannot sync ", " to disk: "});
    faults.push_back({"rename fails", 0, dorvtest::IsRename, EROFS, "Cannot replace ", ": "});
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(f.what) + " " + std::to_string(f.share));
      Folder dir(who.user);
      const std::string path = dir / Name();
      ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
      if (who.user) {
        ASSERT_EQ(chown(path.c_str(), dorvtest::TestUser().uid, dorvtest::TestUser().gid), 0);
      }
      const std::string old = Read(path);
      bool failed = false;
      TraceResult r = SaveTraced(path, who.user, [&](const SyscallEntry& e) {
        TraceDecision d;
        bool here = f.at ? f.at(e)
                         : dorvtest::IsWrite(e) && e.fdPath(0).find(mark) != std::string::npos &&
                               e.fdSize(0) + e.args[2] >=
                                   static_cast<long long>(f.share * static_cast<double>(size));
        // Once failed, a write stays failed: the disk is still full.
        if (here && (!failed || !f.at)) {
          failed = true;
          d.action = TraceAction::Fail;
          d.error = f.error;
        }
        return d;
      });
      ASSERT_EQ(r.error, "");
      EXPECT_TRUE(r.exited);
      ASSERT_TRUE(failed) << "the fault was injected";
      // The result and the text the alert shows after "Error saving file:\n   ".
      const std::string want = gif && f.error == ENOSPC
                                   ? "Out of space"
                                   : f.before + path + f.after + strerror(f.error);
      EXPECT_EQ(r.report, "1|" + want);
      EXPECT_TRUE(Read(path) == old) << "the old file stays";
      EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()}) << "nothing left beside it";
    }
  }
}

// The device fails while the new bytes go into a hard-linked file: the
// alert says so and where the whole new picture is, and the next save puts
// it right and tidies.
TEST_P(SaveCases, AFailedCopyIntoALinkedFileSaysWhereTheNewPictureIs) {
  const std::string want = Reference();
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder dir(who.user);
    const std::string path = dir / Name(), other = dir / "b.link";
    ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
    if (who.user) {
      ASSERT_EQ(chown(path.c_str(), dorvtest::TestUser().uid, 0), 0);
    }
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    TraceResult r = SaveFailingCopyInto(path, who.user);
    ASSERT_EQ(r.error, "");
    std::vector<std::string> beside;
    for (const std::string& n : Entries(dir.path))
      if (n != Name() && n != "b.link") beside.push_back(n);
    ASSERT_EQ(beside.size(), 1u);
    const std::string kept = dir / beside[0];
    EXPECT_EQ(r.report, "1|Cannot write into " + path + ": " + strerror(EIO) +
                            "; the new picture is in " + kept);
    EXPECT_TRUE(Normal(Read(kept)) == want) << "the whole new picture";
    r = SaveTraced(path, who.user, [](const SyscallEntry&) { return TraceDecision(); });
    EXPECT_EQ(r.report, "0|");
    EXPECT_TRUE(Normal(Read(other)) == want);
    EXPECT_EQ(Entries(dir.path), (std::set<std::string>{Name(), "b.link"}));
  }
}

// Extended attributes and ACLs stay, on the disk and on a tmpfs, whoever
// saves: the picture is all that changes, and whoever the ACL lets write
// the file still may. A file without an ACL in a folder whose new files
// get one stays without.
TEST_P(SaveCases, ExtendedAttributesAndAclsStay) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  struct Case {
    const char* what;
    bool user;        // who saves
    bool usersFile;   // else root's
    const char* acl;  // "" for none
    bool folderAcl;   // the folder gives new files an ACL
  } cases[] = {
      {"root saves its file the user may write through its ACL", false, false, "u:dorvtest:rw",
       false},
      {"root saves the user's file", false, true, "u:dorvtest:rw,g:dorvshare:r", false},
      {"the user saves their file", true, true, "g:dorvshare:rw,u:0:r", false},
      {"the user saves root's file through its ACL", true, false, "u:dorvtest:rw", false},
      {"root saves a file without an ACL where new files get one", false, false, "", true},
      {"the user saves a file without an ACL where new files get one", true, true, "", true},
  };
  for (bool tmpfs : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (tmpfs ? ", tmpfs" : ", disk"));
      Place dir(tmpfs, c.user);
      ASSERT_NE(dir.path, "") << "a tmpfs is needed: " << dir.disk->why;
      if (c.folderAcl) {
        ASSERT_TRUE(SetAcl(dir.path, "u:dorvtest:rw", true));
      }
      const std::string path = dir / Name();
      ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
      if (c.usersFile) {
        ASSERT_EQ(chown(path.c_str(), u.uid, u.gid), 0);
      }
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
      ASSERT_TRUE(SetAcl(path, c.acl));
      ASSERT_EQ(setxattr(path.c_str(), "user.note", "kept", 4, 0), 0) << strerror(errno);
      if (!c.user) {
        ASSERT_EQ(setxattr(path.c_str(), "trusted.note", "root's", 6, 0), 0) << strerror(errno);
      }
      const Facts before = FactsOf(path);
      ASSERT_EQ(before.attributes.count("system.posix_acl_access"), *c.acl ? 1u : 0u) << before;
      const bool mayWrite = UserMayWrite(path);
      EXPECT_EQ(mayWrite, c.user || *c.acl) << "the user's, or granted through the ACL";
      bool saved = false;
      EXPECT_EQ(SaveAlert(path, c.user, &saved), "");
      EXPECT_TRUE(saved);
      EXPECT_TRUE(Normal(Read(path)) == want);
      // Root's file saved by the user becomes the user's: owner and group
      // are what the user may not give.
      Facts after = before;
      if (c.user && !c.usersFile) after.uid = u.uid, after.gid = u.gid;
      EXPECT_EQ(FactsOf(path), after);
      EXPECT_EQ(UserMayWrite(path), mayWrite);
      EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
    }
}

// A new file gets what any new file of its folder gets: the mode the umask
// leaves, the folder's group when the folder is set-group-id, and the
// folder's default ACL, which the umask does not narrow.
TEST_P(SaveCases, ANewFileGetsWhatAnyNewFileThereGets) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  struct Case {
    const char* what;
    bool user;
    mode_t mask;
    gid_t setGroupIdFolder;  // 0 for a plain folder
    const char* folderAcl;   // "" for none
    mode_t mode;
    gid_t group;
    bool userMayWrite;
  } cases[] = {
      {"root, umask 022", false, 022, 0, "", 0644, 0, false},
      {"root, umask 077", false, 077, 0, "", 0600, 0, false},
      {"the user, umask 002", true, 002, 0, "", 0664, u.gid, true},
      {"the user, umask 000", true, 000, 0, "", 0666, u.gid, true},
      {"the user in a set-group-id folder", true, 022, u.shared, "", 0644, u.shared, true},
      {"root in a set-group-id folder", false, 022, u.shared, "", 0644, u.shared, false},
      {"root where the user may write every new file", false, 022, 0, "u:dorvtest:rw", 0664, 0,
       true},
      {"the user where root may write every new file, umask 077", true, 077, 0, "u:0:rw", 0664,
       u.gid, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir(c.user);
    if (c.setGroupIdFolder) {
      ASSERT_EQ(chown(dir.path.c_str(), c.user ? u.uid : 0, c.setGroupIdFolder), 0);
      ASSERT_EQ(chmod(dir.path.c_str(), 02775), 0);
    }
    if (*c.folderAcl) {
      ASSERT_TRUE(SetAcl(dir.path, c.folderAcl, true));
    }
    const std::string path = dir / Name();
    bool saved = false;
    {
      Umask mask(c.mask);
      EXPECT_EQ(SaveAlert(path, c.user, &saved), "");
    }
    EXPECT_TRUE(saved);
    EXPECT_TRUE(Normal(Read(path)) == want);
    const Facts after = FactsOf(path);
    EXPECT_EQ(after.uid, c.user ? u.uid : 0);
    EXPECT_EQ(after.gid, c.group);
    EXPECT_EQ(after.mode, c.mode) << after;
    EXPECT_EQ(after.attributes.count("system.posix_acl_access"), *c.folderAcl ? 1u : 0u) << after;
    EXPECT_EQ(UserMayWrite(path), c.userMayWrite);
    EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
  }
}

// The inode flags chattr sets stay. A file that may not change (immutable)
// or only grow (append-only) is refused before anything is written, with
// the system's reason.
TEST_P(SaveCases, InodeFlagsStayAndAFileThatMayNotChangeIsRefused) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  struct Case {
    const char* what;
    int flags;
    bool refused;
  } cases[] = {
      {"no dump, no access times", FS_NODUMP_FL | FS_NOATIME_FL, false},
      {"immutable", FS_IMMUTABLE_FL, true},
      {"append-only", FS_APPEND_FL, true},
  };
  for (bool tmpfs : {false, true})
    for (const Who& who : kWho)
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(who.name) + ", " + c.what + (tmpfs ? ", tmpfs" : ", disk"));
        Place dir(tmpfs, who.user);
        ASSERT_NE(dir.path, "") << "a tmpfs is needed: " << dir.disk->why;
        const std::string path = dir / Name();
        ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
        if (who.user) {
          ASSERT_EQ(chown(path.c_str(), u.uid, u.gid), 0);
        }
        const std::string old = Read(path);
        ASSERT_TRUE(ChangeFlags(path, c.flags, 0)) << strerror(errno);
        // The folder can go again, whatever fails below.
        struct Unflag {
          ~Unflag() { EXPECT_TRUE(ChangeFlags(path, 0, flags)) << strerror(errno); }
          std::string path;
          int flags;
        } unflag{path, c.flags};
        const Facts before = FactsOf(path);
        bool saved = !c.refused;
        const std::string alert = SaveAlert(path, who.user, &saved);
        EXPECT_EQ(FactsOf(path), before);
        if (c.refused) {
          EXPECT_EQ(alert, "Error saving file:\n   Cannot write " + path + ": " + strerror(EPERM));
          EXPECT_FALSE(saved);
          EXPECT_TRUE(Read(path) == old);
        } else {
          EXPECT_EQ(alert, "");
          EXPECT_TRUE(saved);
          EXPECT_TRUE(Normal(Read(path)) == want);
        }
        EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
      }
}

// A read-only disk is the reason the alert gives, for root and the user
// alike. A link on a read-only or a full disk to a file elsewhere saves
// into that file and stays a link.
TEST_P(SaveCases, AReadOnlyDiskIsNamedAndALinkThereSavesItsTarget) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  for (const Who& who : kWho)
    for (bool readOnly : {true, false}) {
      SCOPED_TRACE(std::string(who.name) + (readOnly ? ", read-only" : ", full"));
      Folder elsewhere(who.user);
      const std::string target = elsewhere / Name();
      ASSERT_EQ(WriteWith(row->writer, target, oldPicture), 0) << FormatGetError();
      if (who.user) {
        ASSERT_EQ(chown(target.c_str(), u.uid, u.gid), 0);
      }
      FullDisk disk("size=1m");
      ASSERT_TRUE(disk.ok()) << "a tmpfs is needed: " << disk.why;
      ASSERT_EQ(chmod(disk.path.c_str(), 0777), 0);
      // The link has the name: XBM, XPM and EPS files carry it.
      const std::string here = disk.path + "/b.file", link = disk.path + "/" + Name();
      ASSERT_EQ(WriteWith(row->writer, here, oldPicture), 0) << FormatGetError();
      ASSERT_EQ(chmod(here.c_str(), 0666), 0);
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
      const std::string old = Read(here);
      if (readOnly) {
        ASSERT_EQ(mount(nullptr, disk.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << strerror(errno);
        bool saved = true;
        EXPECT_EQ(SaveAlert(here, who.user, &saved),
                  "Error saving file:\n   Cannot write " + here + ": " + strerror(EROFS));
        EXPECT_FALSE(saved);
        EXPECT_TRUE(Read(here) == old);
      } else {
        ASSERT_TRUE(disk.Fill());
      }
      const Facts before = FactsOf(target);
      bool saved = false;
      EXPECT_EQ(SaveAlert(link, who.user, &saved), "");
      EXPECT_TRUE(saved);
      EXPECT_TRUE(Normal(Read(target)) == want);
      EXPECT_EQ(FactsOf(target), before);
      struct stat st;
      EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "still a link";
      EXPECT_EQ(Entries(elsewhere.path), std::set<std::string>{Name()});
      std::set<std::string> kept = {Name(), "b.file"};
      if (!readOnly) kept.insert("filler");
      EXPECT_EQ(disk.Entries(), kept);
    }
}

// Another program saves the file while this save writes: what the file is
// just before it is replaced decides what the new one keeps.
TEST_P(SaveCases, TheFileAsItIsWhenReplacedDecidesWhatIsKept) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  const std::string mark = "/." + Name() + ".dorv-";
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder dir(who.user);
    const std::string path = dir / Name(), theirs = dir / "theirs";
    ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    Write(theirs, "their picture");
    ASSERT_EQ(chown(theirs.c_str(), who.user ? u.uid : 0, u.shared), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0640), 0);
    ASSERT_EQ(setxattr(theirs.c_str(), "user.note", "theirs", 6, 0), 0) << strerror(errno);
    if (who.user) {
      ASSERT_EQ(chown(path.c_str(), u.uid, u.gid), 0);
    }
    const Facts replaced = FactsOf(theirs);
    bool swapped = false;
    TraceResult r = SaveTraced(path, who.user, [&](const SyscallEntry& e) {
      if (!swapped && dorvtest::IsWrite(e) && e.fdPath(0).find(mark) != std::string::npos)
        swapped = rename(theirs.c_str(), path.c_str()) == 0;
      return TraceDecision();
    });
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(swapped) << strerror(errno);
    EXPECT_EQ(r.report, "0|");
    EXPECT_TRUE(Normal(Read(path)) == want);
    EXPECT_EQ(FactsOf(path), replaced);
    EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
  }
}

// Someone who may write in the folder swaps the temporary file for a link
// to another file of the saver's once it is made: no writer follows the
// link, so that other file keeps its bytes, and the save fails rather than
// put the link in the file's place.
TEST_P(SaveCases, ATemporaryFileSwappedForALinkHarmsNoOtherFile) {
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  const std::string mark = "/." + Name() + ".dorv-";
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder dir(who.user), elsewhere(who.user);
    const std::string path = dir / Name(), victim = elsewhere / "victim";
    ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
    Write(victim, "not a picture");
    if (who.user) {
      ASSERT_EQ(chown(path.c_str(), u.uid, u.gid), 0);
      ASSERT_EQ(chown(victim.c_str(), u.uid, u.gid), 0);
    }
    const std::string old = Read(path);
    bool swapped = false;
    // Made, locked and checked, the temporary file's descriptor is copied
    // for its stream: the moment to swap it.
    TraceResult r = SaveTraced(path, who.user, [&](const SyscallEntry& e) {
      const std::string temp = e.fdPath(0);
      if (!swapped && e.number == SYS_fcntl && e.args[1] == F_DUPFD_CLOEXEC &&
          temp.find(mark) != std::string::npos)
        swapped = unlink(temp.c_str()) == 0 && symlink(victim.c_str(), temp.c_str()) == 0;
      return TraceDecision();
    });
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(swapped) << strerror(errno);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(Read(victim), "not a picture");
    const std::string said = "1|Cannot replace " + path + ": another program replaced " + dir.path +
                             mark;
    EXPECT_EQ(r.report.substr(0, said.size()), said) << r.report;
    EXPECT_EQ(Kind(path), "file");
    EXPECT_TRUE(Read(path) == old) << "the old picture stays";
    EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
  }
}

// A file whose path is as long as a path may be, there or new: whatever
// can open the file can save it, though the temporary file's path beside
// it is longer than any path.
TEST_P(SaveCases, AFileWhosePathIsTheLongestThereIsSaves) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  const std::string old = [&] {
    Folder ref(false);
    WriteWith(row->writer, ref / Name(), oldPicture);
    return Read(ref / Name());
  }();
  ASSERT_NE(old, "");
  for (const Who& who : kWho)
    for (bool there : {true, false}) {
      SCOPED_TRACE(std::string(who.name) + (there ? ", a file there" : ", a new file"));
      Folder top(false);
      const std::string dir = DeepFolder(top.path, PATH_MAX - 2 - Name().size());
      ASSERT_NE(dir, "") << strerror(errno);
      if (who.user) {
        ASSERT_EQ(chown(dir.c_str(), u.uid, u.gid), 0);
      }
      const std::string path = dir + "/" + Name();
      ASSERT_EQ(path.size(), PATH_MAX - 1u) << "the longest path with its end";
      Facts before;
      if (there) {
        Write(path, old);
        ASSERT_TRUE(Read(path) == old) << "a file that any program may open";
        ASSERT_EQ(chown(path.c_str(), who.user ? u.uid : 0, u.shared), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(setxattr(path.c_str(), "user.note", "kept", 4, 0), 0) << strerror(errno);
        before = FactsOf(path);
      }
      bool saved = false;
      {
        Umask mask(022);
        EXPECT_EQ(SaveAlert(path, who.user, &saved), "");
      }
      EXPECT_TRUE(saved);
      EXPECT_TRUE(Normal(Read(path)) == want);
      if (there) {
        EXPECT_EQ(FactsOf(path), before);
      } else {
        const Facts after = FactsOf(path);
        EXPECT_EQ(after.uid, who.user ? u.uid : 0);
        EXPECT_EQ(after.mode, 0644u) << after;
      }
      EXPECT_EQ(Entries(dir), std::set<std::string>{Name()});
    }
}

// A file mounted over a name in the folder, as a container is lent one:
// the name cannot be replaced, so the new picture goes into the file
// itself, which stays mounted there and keeps all else it has.
TEST_P(SaveCases, AFileMountedOverItsNameTakesThePictureAndStaysMounted) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder dir(who.user);
    FullDisk disk("size=1m");
    ASSERT_TRUE(disk.ok()) << "a tmpfs is needed: " << disk.why;
    ASSERT_EQ(chmod(disk.path.c_str(), 0755), 0);
    const std::string path = dir / Name(), lent = disk.path + "/b.file";
    ASSERT_EQ(WriteWith(row->writer, lent, oldPicture), 0) << FormatGetError();
    ASSERT_EQ(chown(lent.c_str(), who.user ? u.uid : 0, u.shared), 0);
    ASSERT_EQ(chmod(lent.c_str(), 0664), 0);
    ASSERT_EQ(setxattr(lent.c_str(), "user.note", "kept", 4, 0), 0) << strerror(errno);
    Write(path, "the name the mount covers");
    ASSERT_EQ(mount(lent.c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    struct Unmount {
      ~Unmount() { EXPECT_EQ(umount2(path.c_str(), MNT_DETACH), 0) << strerror(errno); }
      std::string path;
    } unmount{path};
    struct stat mounted, now;
    ASSERT_EQ(stat(path.c_str(), &mounted), 0);
    const Facts before = FactsOf(path);
    bool saved = false;
    EXPECT_EQ(SaveAlert(path, who.user, &saved), "");
    EXPECT_TRUE(saved);
    EXPECT_TRUE(Normal(Read(path)) == want);
    EXPECT_TRUE(Normal(Read(lent)) == want) << "the lent file has it";
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_TRUE(now.st_dev == mounted.st_dev && now.st_ino == mounted.st_ino) << "still mounted";
    EXPECT_EQ(FactsOf(path), before);
    EXPECT_EQ(Entries(dir.path), std::set<std::string>{Name()});
    EXPECT_EQ(disk.Entries(), std::set<std::string>{"b.file"});
  }
}

// A folder that takes new names but gives none up (append-only), as
// root and as its owner: a file there and a new one both get the picture
// and keep what else they have. The folder keeps the temporary file's
// name as it keeps every name.
TEST_P(SaveCases, AnAppendOnlyFolderTakesThePicture) {
  const std::string want = Reference();
  const dorvtest::SecondUser& u = dorvtest::TestUser();
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder dir(who.user);
    const std::string there = dir / Name();
    ASSERT_EQ(WriteWith(row->writer, there, oldPicture), 0) << FormatGetError();
    ASSERT_EQ(chown(there.c_str(), who.user ? u.uid : 0, u.shared), 0);
    ASSERT_EQ(chmod(there.c_str(), 0664), 0);
    ASSERT_EQ(setxattr(there.c_str(), "user.note", "kept", 4, 0), 0) << strerror(errno);
    ASSERT_TRUE(ChangeFlags(dir.path, FS_APPEND_FL, 0)) << strerror(errno);
    struct Unflag {
      ~Unflag() { EXPECT_TRUE(ChangeFlags(path, 0, FS_APPEND_FL)) << strerror(errno); }
      std::string path;
    } unflag{dir.path};
    ASSERT_NE(unlink(there.c_str()), 0) << "the folder gives up no name";
    const Facts before = FactsOf(there);
    bool saved = false;
    EXPECT_EQ(SaveAlert(there, who.user, &saved), "");
    EXPECT_TRUE(saved);
    EXPECT_TRUE(Normal(Read(there)) == want);
    Facts after = FactsOf(there);
    after.links = before.links;  // the temporary name may stay as a second one
    EXPECT_EQ(after, before);

    // A new file: its name is one more the folder takes.
    const std::string fresh = dir / ("new-" + Name());
    saved = false;
    {
      Umask mask(022);
      EXPECT_EQ(SaveAlert(fresh, who.user, &saved), "");
    }
    EXPECT_TRUE(saved);
    struct stat st;
    ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, who.user ? u.uid : 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    Folder ref(false);
    ASSERT_EQ(WriteWith(row->writer, ref / ("new-" + Name()), newPicture), 0) << FormatGetError();
    EXPECT_TRUE(Normal(Read(fresh)) == Normal(Read(ref / ("new-" + Name()))));
  }
}

// The text of a failed save in a folder of a long path is kept whole, the
// reason after the path: a file the user may not write, and a failed copy
// into a linked file, whose text ends where the new picture is.
TEST_P(SaveCases, AnAlertAboutALongPathEndsWithItsReason) {
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder top(false);
    const std::string dir = DeepFolder(top.path, 1500);
    ASSERT_NE(dir, "") << strerror(errno);
    if (who.user) {
      ASSERT_EQ(chown(dir.c_str(), dorvtest::TestUser().uid, dorvtest::TestUser().gid), 0);
    }
    const std::string path = dir + "/" + Name(), other = dir + "/b.link";
    ASSERT_EQ(WriteWith(row->writer, path, oldPicture), 0) << FormatGetError();
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The box shows a line too wide for it without the middle of the path.
    const std::string alert = SaveAlert(path, who.user),
                      head = "Error saving file:\n   Cannot write " + top.path,
                      end = "/" + Name() + ": " + strerror(EACCES);
    EXPECT_EQ(alert.substr(0, head.size()), head) << alert;
    EXPECT_TRUE(alert.size() > end.size() && alert.substr(alert.size() - end.size()) == end)
        << alert;

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    if (who.user) {
      ASSERT_EQ(chown(path.c_str(), dorvtest::TestUser().uid, dorvtest::TestUser().gid), 0);
    }
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    TraceResult r = SaveFailingCopyInto(path, who.user);
    ASSERT_EQ(r.error, "");
    std::vector<std::string> beside;
    for (const std::string& n : Entries(dir))
      if (n != Name() && n != "b.link") beside.push_back(n);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(r.report, "1|Cannot write into " + path + ": " + strerror(EIO) +
                            "; the new picture is in " + dir + "/" + beside[0]);
  }
}

// Names too long for their temporary files' names to hold them whole: a
// save of one leaves alone what a failed save of another that begins the
// same left beside it, the whole new picture its alert named.
TEST_P(SaveCases, ASaveOfALongNameLeavesWhatAnotherLongNameLeft) {
  const std::string start(246, 'q'), mineName = start + Name(),
                                     theirsName = start + "b" + Name().substr(1);
  // XBM, XPM and EPS files carry their name.
  const std::string want = [&] {
    Folder ref(false);
    EXPECT_EQ(WriteWith(row->writer, ref / mineName, newPicture), 0) << FormatGetError();
    return Normal(Read(ref / mineName));
  }();
  for (const Who& who : kWho) {
    SCOPED_TRACE(who.name);
    Folder dir(who.user);
    ASSERT_LE(mineName.size(), static_cast<size_t>(NAME_MAX));
    const std::string mine = dir / mineName, theirs = dir / theirsName, other = dir / "b.link";
    ASSERT_EQ(WriteWith(row->writer, theirs, oldPicture), 0) << FormatGetError();
    if (who.user) {
      ASSERT_EQ(chown(theirs.c_str(), dorvtest::TestUser().uid, dorvtest::TestUser().gid), 0);
    }
    ASSERT_EQ(link(theirs.c_str(), other.c_str()), 0);
    TraceResult r = SaveFailingCopyInto(theirs, who.user);
    ASSERT_EQ(r.error, "");
    std::set<std::string> names = Entries(dir.path);
    std::vector<std::string> beside;
    for (const std::string& n : names)
      if (n != theirsName && n != "b.link") beside.push_back(n);
    ASSERT_EQ(beside.size(), 1u);
    const std::string kept = dir / beside[0];
    ASSERT_EQ(r.report.substr(0, 2), "1|") << "the copy failed";
    EXPECT_NE(r.report.find("the new picture is in " + kept), std::string::npos) << r.report;
    const std::string rescued = Read(kept);
    ASSERT_NE(rescued, "");

    bool saved = false;
    EXPECT_EQ(SaveAlert(mine, who.user, &saved), "");
    EXPECT_TRUE(saved);
    EXPECT_TRUE(Normal(Read(mine)) == want);
    EXPECT_TRUE(Read(kept) == rescued) << "the other file's new picture stays";
    names.insert(mineName);
    EXPECT_EQ(Entries(dir.path), names);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveCases, ::testing::ValuesIn(WriterRows()), RowName);
