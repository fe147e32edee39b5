// Temporary files on a stack of names, and home directories.
#pragma once

#include <cstdio>

// A new temporary file, open for writing, named from $TMPDIR (or /tmp) and
// "/DorvXXXXXXX"; its name is pushed on the temporary-name stack and stored
// in *name when given. NULL when no file could be made (a NULL entry is
// pushed then, so every call is still paired with TempFileDiscard).
FILE* TempFileCreate(char** name);
// Removes the file on top of the stack and pops it.
void TempFileDiscard();
// Entries on the temporary-name stack.
int TempFileDepth();

// A leading "~" or "~user" expanded to that home directory; the result
// stays valid until the next call. "~nobody-known/x" gives "nobody-known/x".
const char* PathExpandHome(const char* path);
// The current user's home directory from the password database (never
// $HOME); "" when there is none.
const char* HomeDirectory();
