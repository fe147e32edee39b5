// The program icon as XPM data.
#pragma once

extern const char* programIconXpm[];
