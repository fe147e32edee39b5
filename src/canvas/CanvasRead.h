// Numbers read the way the canvas prompts read them, shared by the menu
// prompts, the fat-bits zoom and the image-size dialog.
#pragma once

// A whole number the way the prompts read it: leading blanks, an optional
// sign and digits; text that is no number reads 0, values beyond int's
// range stop at its ends.
int CanvasReadInt(const char* text);
// The same for a decimal number; not-a-number reads 0.
double CanvasReadDouble(const char* text);
// The angle in whole degrees, truncated toward zero and kept inside int.
int CanvasAngleDegrees(double angle);
