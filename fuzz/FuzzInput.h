// The readers take file names: each input goes to one private file.
#pragma once

#include <cstddef>
#include <cstdint>

const char* FuzzInputFile(const uint8_t* data, size_t size);
