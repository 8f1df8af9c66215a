#pragma once

#include <cstddef>
#include <cstdint>

// The files another device leaves in the shared folder, read as the device exchange reads them.
// The first byte picks the kind, the rest is the file: a device record (DeviceInfo.plist), a
// recipes file (a dictionary or an array of dictionaries, each made into a recipe of a library
// store) or a grocery list file (each dictionary made into a grocery list). A record must keep
// the folder it was found in and read the same twice; a recipes file that reads must give
// dictionaries only, each with a key to know it by, and a recipe made of one must give its
// property list back; a grocery list must read back the same from its own property list. A
// crash, a sanitizer report or a broken invariant is a finding.
void fuzzDevicePlists(const uint8_t* data, size_t size);
