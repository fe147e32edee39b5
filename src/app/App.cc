/*
 * Defines the shared records, both zero-filled until something assigns them.
 */
#include "app/App.h"

AppGlobals appGlobals;
AppSettings appSettings;
const char versionText[] = "Dorv/2 980606";
