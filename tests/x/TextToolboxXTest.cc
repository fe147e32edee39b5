// The text and spray tools reached through the tool box: the toggles attach
// the real tools to every canvas, and a font chosen from the font menu
// reaches the text tool's state.
#include <gtest/gtest.h>

#include <X11/Xaw/Toggle.h>

#include <cstring>

#include "AppFixture.h"
#include "canvas/Canvas.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "tools/DrawSettings.h"
#include "tools/Spray.h"
#include "tools/Text.h"
#include "tools/ToolTable.h"
#include "tools/Toolbox.h"

namespace {
// The toggles find their radio data by pointer: the table's own string.
String ToolName(const char* name) {
  for (ToolEntry& e : toolTable)
    if (strcmp(e.name, name) == 0) return e.name;
  return nullptr;
}
}  // namespace

TEST_F(AppFixture, ToolboxAttachesTextAndSprayAndTheFontMenuReachesTheText) {
  ToolboxCreate(top);
  XtRealizeWidget(top);
  Widget a = CanvasCreate(CanvasShellCreate(top), 60, 40, 1, 0, 0);
  Widget b = CanvasCreate(CanvasShellCreate(top), 60, 40, 1, 0, 0);
  Drain();

  XawToggleSetCurrent(toolRadioGroup, ToolName("text"));
  Drain();
  ASSERT_EQ(activeToolOps, &textToolOps);
  auto* ta = static_cast<TextToolState*>(PaintListToolData(a));
  auto* tb = static_cast<TextToolState*>(PaintListToolData(b));
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_NE(ta, tb);

  Widget fixed = fontMenu[0].widget;
  fontMenuCallback(fixed, fontMenu[0].closure, nullptr);
  ASSERT_TRUE(XtIsSensitive(fixed)) << "no fixed font on the server (xfonts-base)";
  XFontStruct* f = nullptr;
  XtVaGetValues(a, XtNfont, &f, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ta->font, f);
  EXPECT_EQ(tb->font, f);
  EXPECT_EQ(ta->lineHeight, f->ascent + f->descent);

  XawToggleSetCurrent(toolRadioGroup, ToolName("spray"));
  Drain();
  ASSERT_EQ(activeToolOps, &sprayToolOps);
  auto* sa = static_cast<SprayToolState*>(PaintListToolData(a));
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(sa->widget, a);
  Boolean compress = True;
  XtVaGetValues(a, XtNcompress, &compress, nullptr);
  EXPECT_FALSE(compress);
  // Another font now leaves the spray alone.
  fontMenuCallback(fixed, fontMenu[0].closure, nullptr);
  EXPECT_EQ(PaintListToolData(a), sa);
}
