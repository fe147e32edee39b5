// The program's own String-to-Pixel converter.
#pragma once

void PixelConverterRegister();
