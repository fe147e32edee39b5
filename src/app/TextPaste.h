// Pastes into text fields that take the selection in pieces. Asked for a
// selection whole, as the text widgets' own paste does, the toolkit
// allocates whatever size an owner's INCR reply claims, and a failed
// allocation ends the program.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>

// The most one paste into a field inserts.
constexpr size_t TEXT_PASTE_FIELD_MOST = size_t{1} << 20;

// Binds the field's paste keys and buttons (button 2, Shift-Insert,
// Ctrl-Y) to the paste in pieces. Call after the field's own translations
// are in place.
void TextPasteInPieces(Widget text);
