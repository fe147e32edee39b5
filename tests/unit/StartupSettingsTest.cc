/*
 * Checks, through tables of cases, how a visual name becomes a VisualSpec, how the size setting
 * becomes a width and height, and what is written about colour loss at a given canvas depth. The
 * tests loop over their rows under SCOPED_TRACE, so a failure names its row. The size test passes
 * its input through the global appSettings and leaves size null again; the other two hand theirs
 * over as arguments.
 */
#include <gtest/gtest.h>

#include <X11/X.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/App.h"
#include "app/Settings.h"
#include "start/Startup.h"

namespace {

// The row decides which fields are compared: a refused text checks none of the spec, a default
// checks the two flags, a number adds id, and a class name adds visualClass and depth instead.
// Zeros elsewhere are fillers.
struct SpecCase {
  const char* text;
  bool valid;
  bool isDefault;
  bool useId;
  unsigned long id;
  int visualClass;
  int depth;
};

}  // namespace

TEST(StartupVisualSpec, ParseTable) {
  const SpecCase cases[] = {
      {"default", true, true, false, 0, 0, 0},
      {"DEFAULT", true, true, false, 0, 0, 0},
      {"cmap8", true, false, false, 0, PseudoColor, 8},
      {"cmap12", true, false, false, 0, PseudoColor, 12},
      {"cmap", true, false, false, 0, PseudoColor, 0},
      {"true24", true, false, false, 0, TrueColor, 24},
      {"TrueColor16", true, false, false, 0, TrueColor, 16},
      {"truecolor", true, false, false, 0, TrueColor, 24},
      {"truecolorx", true, false, false, 0, TrueColor, 0},
      {"directcolor", true, false, false, 0, DirectColor, 24},
      {"GrayScale", true, false, false, 0, GrayScale, 8},
      {"pseudocolor4", true, false, false, 0, PseudoColor, 4},
      {"staticgray", true, false, false, 0, StaticGray, 8},
      {"staticcolor", true, false, false, 0, StaticColor, 8},
      {"gray", true, false, false, 0, StaticGray, 0},
      {"gray1", true, false, false, 0, StaticGray, 1},
      {"0", true, false, true, 0, 0, 0},
      {"33", true, false, true, 33, 0, 0},
      {"0x22", false, false, false, 0, 0, 0},
      {"00", false, false, false, 0, 0, 0},
      {"bogus", false, false, false, 0, 0, 0},
      {"", false, false, false, 0, 0, 0},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(c.text);
    VisualSpec s;
    ASSERT_EQ((bool)VisualSpecParse(c.text, &s), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ((bool)s.isDefault, c.isDefault);
    EXPECT_EQ((bool)s.useId, c.useId);
    if (c.useId) {
      EXPECT_EQ(s.id, c.id);
    }
    if (!c.isDefault && !c.useId) {
      // A bare truecolor gets depth 24, while truecolorx still parses but with depth 0.
      EXPECT_EQ(s.visualClass, c.visualClass);
      EXPECT_EQ(s.depth, c.depth);
    }
  }
}

// Width and height fall back separately, to 300 and 200, when their part is missing, zero,
// negative or too large: 40000x10 gives 300 by 10.
TEST(StartupSettings, DefaultSizeKeepsWhatCannotBeMade) {
  struct {
    const char* size;
    int w, h;
  } cases[] = {
      {"640x480", 640, 480},
      {nullptr, 300, 200},
      {"x480", 300, 480},
      {"640", 640, 200},
      {"0x0", 300, 200},
      {"40000x10", 300, 10},
      {"32767x32767", 32767, 32767},
      {"garbage", 300, 200},
      {"-10x-10", 300, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size ? c.size : "(none)");
    appSettings.size = const_cast<char*>(c.size);
    // No row expects -1, so an output left unwritten shows as a mismatch.
    int w = -1, h = -1;
    SettingsDefaultSize(&w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  appSettings.size = nullptr;
  SettingsDefaultSize(nullptr, nullptr);  // outputs may be omitted
}

TEST(StartupSettings, WarningTextByDepth) {
  const std::string rule64 =
      "     ================================================================\n";
  const std::string rule61 = "     =============================================================\n";
  const std::string loseAll =
      rule64 +
      "     WARNING!  Most color-mapped (palette) and true-color images will\n"
      "     lose information irreversibly!\n" +
      rule64 + "\n";
  const std::string loseTrue =
      rule61 + "     WARNING!  Most true-color images will suffer major data loss!\n" + rule61 +
      "\n";
  const std::string normal =
      "     Normal images (color-mapped, 8-bit grayscale, 24-bit true-color)\n"
      "     will not lose any color info, but non-true-color images may be\n"
      "     promoted to 24-bit mode.\n\n";
  struct {
    int depth;
    std::string tail;
  } cases[] = {{1, loseAll},  {2, loseAll},  {4, loseAll},  {6, loseAll},
               {15, loseAll}, {16, loseAll}, {8, loseTrue}, {12, loseTrue},
               {24, normal},  {32, normal},  {7, ""},       {30, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    ColorLossWarningWrite(f, c.depth);
    // Closing flushes the stream and settles buf and len; the buffer is then the caller's to free.
    fclose(f);
    std::string out(buf, len);
    free(buf);
    std::string expect =
        "\nYour canvas depth is " + std::to_string(c.depth) + " bits.\n\n" + c.tail;
    // Just the end of the output is compared, leaving open what precedes the depth line. The size
    // check must come first, as a shorter output would wrap the offset and make substr throw.
    ASSERT_GE(out.size(), expect.size());
    EXPECT_EQ(out.substr(out.size() - expect.size()), expect);
  }
}
