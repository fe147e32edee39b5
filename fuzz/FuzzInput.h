// The readers take file names: each input goes to one private file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/Format.h"

const char* FuzzInputFile(const uint8_t* data, size_t size);

// One run of a reader on the input: any bytes must give an image whose
// sides and indexes are sound, or NULL with a message. Aborts otherwise.
int FuzzReader(const uint8_t* data, size_t size, ImageTestProc test, ImageReadProc read);
