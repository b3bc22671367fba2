// The tests read PNGs with the pictures library's reader (media/png_read.h),
// which keeps what the file holds: colour type, palette, pHYs and the raw
// palette indices.
#pragma once

#include "media/png_read.h"

namespace quavers_test {

using pictures::PngFile;
using pictures::ReadPng;

}  // namespace quavers_test
