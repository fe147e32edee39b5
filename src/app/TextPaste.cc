/*
 * Rebinds a text field's paste keys to an action that fetches a selection in pieces and inserts at
 * most TEXT_PASTE_FIELD_MOST bytes. Each paste has its own heap record, which passes from the
 * action through TryNext to the Xt callbacks. A selection that inserts nothing leads on to the
 * next name, and Finish frees the record.
 */
#include "app/TextPaste.h"

#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xaw/Text.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One paste: the selections and cut buffers still to try, in the order the
// binding names them.
struct FieldPaste {
  Widget text;  // null once the field is gone
  XEvent event;
  String names[4];
  Cardinal count, next;
  size_t left;
  bool inserted;
};

void TryNext(FieldPaste* p);

// The record stays allocated, since a pending transfer still holds it as its closure; the null
// text makes the closing piece call Finish.
void fieldGoneCallback(Widget, XtPointer closure, XtPointer) {
  static_cast<FieldPaste*>(closure)->text = nullptr;
}

void Finish(FieldPaste* p) {
  if (p->text) XtRemoveCallback(p->text, XtNdestroyCallback, fieldGoneCallback, p);
  for (Cardinal i = 0; i < p->count; i++) XtFree(p->names[i]);
  XtFree(reinterpret_cast<char*>(p));
}

void Insert(FieldPaste* p, const char* chars, size_t length) {
  // The allowance covers the whole paste: with 10 bytes left, a 25-byte piece is cut to 10 and
  // later pieces insert nothing.
  if (length > p->left) length = p->left;
  if (!length) return;
  p->left -= length;
  p->inserted = true;
  XawTextPosition at = XawTextGetInsertionPoint(p->text);
  XawTextBlock block = {0, static_cast<int>(length), const_cast<char*>(chars), XawFmt8Bit};
  if (XawTextReplace(p->text, at, at, &block) == XawEditDone)
    XawTextSetInsertionPoint(p->text, at + static_cast<XawTextPosition>(length));
}

extern "C" void fieldPieceCallback(Widget, XtPointer closure, Atom*, Atom* type, XtPointer value,
                                   unsigned long* length, int* format) {
  FieldPaste* p = static_cast<FieldPaste*>(closure);
  // A refusal, a time-out or the empty piece that closes a transfer.
  const bool last = !value || !length || *length == 0 || (type && *type == XT_CONVERT_FAIL);
  if (!last && p->text && type && *type == XA_STRING && format && *format == 8)
    Insert(p, static_cast<const char*>(value), *length);
  // The receiver owns each piece, so skipped ones are freed too; XtFree accepts NULL.
  XtFree(static_cast<char*>(value));
  if (!last) return;
  if (p->inserted || !p->text)
    Finish(p);
  else
    TryNext(p);
}

// A cut buffer is a property of the root window that the field's own paste
// reads at once; a selection is asked for in pieces.
void TryNext(FieldPaste* p) {
  // next advances before the request, so when an empty PRIMARY brings the callback back here, the
  // loop resumes at CUT_BUFFER0.
  while (p->next < p->count) {
    String name = p->names[p->next++];
    if (strncmp(name, "CUT_BUFFER", 10) == 0) {
      XtCallActionProc(p->text, "insert-selection", &p->event, &name, 1);
      continue;
    }
    Atom selection = XInternAtom(XtDisplay(p->text), name, False);
    XtGetSelectionValueIncremental(p->text, selection, XA_STRING, fieldPieceCallback, p,
                                   XtLastTimestampProcessed(XtDisplay(p->text)));
    // From here the record belongs to the callback, which may need it for many pieces.
    return;
  }
  Finish(p);
}

void insertPiecesAction(Widget w, XEvent* event, String* params, Cardinal* count) {
  FieldPaste* p = reinterpret_cast<FieldPaste*>(XtCalloc(1, sizeof(FieldPaste)));
  p->text = w;
  if (event) p->event = *event;
  p->left = TEXT_PASTE_FIELD_MOST;
  const Cardinal n = count ? *count : 0;
  // The names are copied because the transfer can outlast this call; those beyond the four slots
  // are dropped.
  for (Cardinal i = 0; i < n && p->count < XtNumber(p->names); i++)
    p->names[p->count++] = XtNewString(params[i]);
  if (p->count == 0) p->names[p->count++] = XtNewString("PRIMARY");
  XtAddCallback(w, XtNdestroyCallback, fieldGoneCallback, p);
  TryNext(p);
}

XtTranslations pasteTranslations;
std::vector<XtAppContext> contextsWithAction;

}  // namespace

void TextPasteInPieces(Widget text) {
  XtAppContext app = XtWidgetToApplicationContext(text);
  // Xt keeps actions per application context, so each context registers the action once, while the
  // parsed translations are shared.
  if (std::find(contextsWithAction.begin(), contextsWithAction.end(), app) ==
      contextsWithAction.end()) {
    static XtActionsRec actions[] = {
        {const_cast<char*>("insert-pieces"), insertPiecesAction},
    };
    XtAppAddActions(app, actions, XtNumber(actions));
    contextsWithAction.push_back(app);
  }
  if (!pasteTranslations) {
    pasteTranslations = XtParseTranslationTable(
        "#override\n"
        "<Btn2Down>: insert-pieces(PRIMARY, CUT_BUFFER0)\n"
        "Shift<Key>Insert: insert-pieces(PRIMARY, CUT_BUFFER0)\n"
        "Ctrl<Key>Y: insert-pieces(SECONDARY)\n");
  }
  XtOverrideTranslations(text, pasteTranslations);
}
