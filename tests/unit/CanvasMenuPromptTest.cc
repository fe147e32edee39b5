// The canvas prompts' checks: one table of typed texts against the alert
// text or the values accepted, and the size dialog's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/CanvasMenu.h"
#include "canvas/CanvasRead.h"
#include "canvas/SizeDialog.h"
#include "filters/FilterParams.h"

namespace {

// Runs typed prompt texts and canvas sizes through the checks and compares the alert text or the
// accepted numbers. CanvasPromptCheck and SizeDialogCheck both answer with a refusal string, or
// NULL to accept; the prompt check also writes what it read into a CanvasPromptValues. Table rows
// drive most prompts, and separate tests take what the rows can't show: tilt's last two fields,
// the rotate angle and the globals that must stay as they were. CanvasReadInt is tested on its own
// for text that is no number or is too big for an int.
struct PromptCase {
  CanvasPrompt kind;
  // The check gets a bare pointer with no count, so a row must hold as many strings as its kind
  // reads: four for tilt, two for contrast.
  std::vector<const char*> fields;
  int width, height;    // the picture, for the zoom bound
  // Compared as a whole string, so the line break inside the snap and undo alerts counts too.
  const char* refusal;  // NULL: accepted
  // v1 is compared just for pixelize, contrast and tilt; in other rows its 0 is filler.
  int v0, v1;           // accepted values
};

// Rows sit on both sides of the bounds. Zoom is held by the longer side: 327 x 100 = 32700 fits in
// 32767, 328 x 100 = 32800 does not. Text without a number reads as 0, which is a valid undo count
// but an invalid zoom. The mask rows refuse 1 and even sizes. Pixelize takes one number for both
// sides, so "3" gives 3 and 3, yet "4x" with nothing after the x is refused.
const PromptCase kCases[] = {
    {PROMPT_SNAP, {"1"}, 10, 10, "Bad snap spacing.\nShould be between 2 and 100", 0, 0},
    {PROMPT_SNAP, {"2"}, 10, 10, nullptr, 2, 0},
    {PROMPT_SNAP, {"100"}, 10, 10, nullptr, 100, 0},
    {PROMPT_SNAP, {"101"}, 10, 10, "Bad snap spacing.\nShould be between 2 and 100", 0, 0},
    {PROMPT_SNAP,
     {"99999999999999999999"},
     10,
     10,
     "Bad snap spacing.\nShould be between 2 and 100",
     0,
     0},
    {PROMPT_UNDO, {"abc"}, 10, 10, nullptr, 0, 0},
    {PROMPT_UNDO, {"20"}, 10, 10, nullptr, 20, 0},
    {PROMPT_UNDO, {"21"}, 10, 10, "Bad number of undo levels.\nShould be between 0 and 20", 0, 0},
    {PROMPT_UNDO, {"-1"}, 10, 10, "Bad number of undo levels.\nShould be between 0 and 20", 0, 0},
    {PROMPT_ZOOM, {"0"}, 100, 100, "Invalid zoom", 0, 0},
    {PROMPT_ZOOM, {"x"}, 100, 100, "Invalid zoom", 0, 0},
    {PROMPT_ZOOM, {"3"}, 100, 100, nullptr, 3, 0},
    // zoom x side stays within 16-bit window geometry
    {PROMPT_ZOOM, {"327"}, 100, 50, nullptr, 327, 0},
    {PROMPT_ZOOM, {"328"}, 100, 50, "Invalid zoom", 0, 0},
    {PROMPT_ZOOM, {"9999"}, 50, 4000, "Invalid zoom", 0, 0},
    {PROMPT_ZOOM, {"8"}, 50, 4000, nullptr, 8, 0},
    {PROMPT_TILT, {"10", "-20", "abc", "4"}, 10, 10, nullptr, 10, -20},
    {PROMPT_OIL, {"4"}, 10, 10, "Invalid mask size", 0, 0},
    {PROMPT_OIL, {"1"}, 10, 10, "Invalid mask size", 0, 0},
    {PROMPT_OIL, {"3"}, 10, 10, nullptr, 3, 0},
    {PROMPT_OIL, {"-3"}, 10, 10, "Invalid mask size", 0, 0},
    {PROMPT_SMOOTH, {"7"}, 10, 10, nullptr, 7, 0},
    {PROMPT_SMOOTH, {"8"}, 10, 10, "Invalid mask size", 0, 0},
    {PROMPT_DESPECKLE, {""}, 10, 10, "Invalid mask size", 0, 0},
    {PROMPT_DESPECKLE, {"5"}, 10, 10, nullptr, 5, 0},
    {PROMPT_NOISE, {"0"}, 10, 10, "Invalid noise variance", 0, 0},
    {PROMPT_NOISE, {"255"}, 10, 10, nullptr, 255, 0},
    {PROMPT_SPREAD, {"0"}, 10, 10, "Invalid spread distance", 0, 0},
    {PROMPT_SPREAD, {"1"}, 10, 10, nullptr, 1, 0},
    {PROMPT_PIXELIZE, {"4x"}, 10, 10, "Invalid pixel size", 0, 0},
    {PROMPT_PIXELIZE, {"4 x 6"}, 10, 10, nullptr, 4, 6},
    {PROMPT_PIXELIZE, {"4x6"}, 10, 10, nullptr, 4, 6},
    {PROMPT_PIXELIZE, {"3"}, 10, 10, nullptr, 3, 3},
    {PROMPT_PIXELIZE, {"x3"}, 10, 10, "Invalid pixel size", 0, 0},
    {PROMPT_PIXELIZE, {"0x3"}, 10, 10, "Invalid pixel size", 0, 0},
    {PROMPT_PIXELIZE, {"abc"}, 10, 10, "Invalid pixel size", 0, 0},
    {PROMPT_CONTRAST, {"120", "101"}, 10, 10, "Invalid black level", 0, 0},
    {PROMPT_CONTRAST, {"5", "101"}, 10, 10, "Invalid white level", 0, 0},
    {PROMPT_CONTRAST, {"0", "100"}, 10, 10, nullptr, 0, 100},
    {PROMPT_SOLARIZE, {"0"}, 10, 10, "Invalid solarization threshold", 0, 0},
    {PROMPT_SOLARIZE, {"99"}, 10, 10, nullptr, 99, 0},
    {PROMPT_SOLARIZE, {"100"}, 10, 10, "Invalid solarization threshold", 0, 0},
    {PROMPT_QUANTIZE, {"1"}, 10, 10, "Invalid number of colors", 0, 0},
    {PROMPT_QUANTIZE, {"256"}, 10, 10, nullptr, 256, 0},
    {PROMPT_QUANTIZE, {"257"}, 10, 10, "Invalid number of colors", 0, 0},
};

TEST(CanvasPromptCheck, TableOfTextsToRefusalsOrValues) {
  for (const PromptCase& c : kCases) {
    std::string what = "prompt " + std::to_string(c.kind) + " with \"" + c.fields[0] + "\"";
    // No row expects -7, so a value the check accepted but never wrote fails the comparison below.
    CanvasPromptValues v = {{-7, -7, -7, -7}, -7};
    const char* r = CanvasPromptCheck(c.kind, c.fields.data(), c.width, c.height, &v);
    if (c.refusal) {
      // A fatal assertion ends the whole test, so the rows after a wrongly accepted one are not
      // tried.
      ASSERT_NE(r, nullptr) << what;
      EXPECT_STREQ(r, c.refusal) << what;
    } else {
      ASSERT_EQ(r, nullptr) << what << ": " << r;
      EXPECT_EQ(v.v[0], c.v0) << what;
      if (c.kind == PROMPT_PIXELIZE || c.kind == PROMPT_CONTRAST || c.kind == PROMPT_TILT) {
        EXPECT_EQ(v.v[1], c.v1) << what;
      }
    }
  }
}

// The table compares two values at most; this covers tilt's third and fourth, where "abc" is
// accepted and reads as 0.
TEST(CanvasPromptCheck, TiltTakesAnyNumbersAndRotateAnyAngle) {
  const char* tilt[] = {"10", "-20", "abc", "4"};
  CanvasPromptValues v;
  ASSERT_EQ(CanvasPromptCheck(PROMPT_TILT, tilt, 1, 1, &v), nullptr);
  EXPECT_EQ(v.v[2], 0);
  EXPECT_EQ(v.v[3], 4);

  const char* angle[] = {"-45.5"};
  ASSERT_EQ(CanvasPromptCheck(PROMPT_ROTATE, angle, 1, 1, &v), nullptr);
  EXPECT_DOUBLE_EQ(v.angle, -45.5);
  // The fraction is cut toward zero: -45.5 gives -45, where rounding down would give -46.
  EXPECT_EQ(CanvasAngleDegrees(v.angle), -45);
  EXPECT_EQ(CanvasAngleDegrees(90.0), 90);
  // Angles beyond int's range still give a whole number inside it.
  EXPECT_LE(CanvasAngleDegrees(1e300), 2147483647);
  // A NaN equals nothing, itself included, so the comparison with 0.0 fails if one gets through. v
  // still holds -45.5 from the call above, so 0.0 also shows that this call wrote the angle.
  const char* nan[] = {"nan"};
  ASSERT_EQ(CanvasPromptCheck(PROMPT_ROTATE, nan, 1, 1, &v), nullptr);
  EXPECT_EQ(v.angle, 0.0);
}

TEST(CanvasPromptCheck, CheckingChangesNoGlobal) {
  int black = contrastBlackLevel, white = contrastWhiteLevel, oil = oilMaskSize;
  // Black level 5 is valid and white level 101 is not: a check that stored each number as it read
  // it would have set the black level before refusing.
  const char* contrast[] = {"5", "101"};
  CanvasPromptValues v;
  EXPECT_NE(CanvasPromptCheck(PROMPT_CONTRAST, contrast, 1, 1, &v), nullptr);
  // An accepted value must stay out of the global as well; it comes back in v alone.
  const char* mask[] = {"9"};
  EXPECT_EQ(CanvasPromptCheck(PROMPT_OIL, mask, 1, 1, &v), nullptr);
  EXPECT_EQ(contrastBlackLevel, black);
  EXPECT_EQ(contrastWhiteLevel, white);
  EXPECT_EQ(oilMaskSize, oil);
}

TEST(CanvasReadInt, ReadsLikeTheOldPromptsButSaturates) {
  EXPECT_EQ(CanvasReadInt("12abc"), 12);
  EXPECT_EQ(CanvasReadInt("  -3"), -3);
  EXPECT_EQ(CanvasReadInt("abc"), 0);
  EXPECT_EQ(CanvasReadInt(""), 0);
  EXPECT_EQ(CanvasReadInt(nullptr), 0);
  EXPECT_EQ(CanvasReadInt("99999999999999999999999"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int constant.
  EXPECT_EQ(CanvasReadInt("-99999999999999999999999"), -2147483647 - 1);
}

struct SizeCase {
  int width, height, zoom;
  bool newCanvas;
  const char* refusal;
};

// Width is checked before height: 0 x 0 reports the width. A side may be up to 32767, and so may
// side x zoom: 1023 x 32 = 32736 passes, 1100 x 32 = 35200 does not. For that overflow a new
// canvas blames the zoom, a resize blames the side that is too long. Zooms of 0 and -1 are
// accepted and must not make a 32 x 32 canvas fail.
TEST(SizeDialogCheck, SidesZoomAndOrder) {
  const SizeCase cases[] = {
      {0, 10, 1, true, "Invalid width"},
      {0, 0, 1, true, "Invalid width"},
      {10, 0, 1, true, "Invalid height"},
      {10, -5, 1, false, "Invalid height"},
      {32767, 32767, 1, true, nullptr},
      {32768, 10, 1, true, "Invalid width"},
      {10, 32768, 1, true, "Invalid height"},
      {32, 32, -1, true, nullptr},
      {32, 32, 0, true, nullptr},
      {1100, 100, 32, true, "Invalid zoom"},
      {1100, 100, 32, false, "Invalid width"},
      {100, 1100, 32, false, "Invalid height"},
      {1000, 100, 32767, false, "Invalid width"},
      {1023, 100, 32, false, nullptr},
      {1023, 100, 32, true, nullptr},
  };
  for (const SizeCase& c : cases) {
    const char* r = SizeDialogCheck(c.width, c.height, c.zoom, c.newCanvas);
    std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " zoom " +
                       std::to_string(c.zoom) + (c.newCanvas ? " new" : " resize");
    if (c.refusal) {
      EXPECT_STREQ(r ? r : "(accepted)", c.refusal) << what;
    } else {
      EXPECT_EQ(r, nullptr) << what << ": " << r;
    }
  }
}

}  // namespace
