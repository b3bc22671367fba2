// The board on show is the default's, held as the program's constants:
// the banner texts in BannerTexts, the farewell line in FarewellLine and
// the pen starts in the code as immediates. The DOS build finds where each
// lies in the .COM (platform/dos/embed_com.cmake), so that quavers-render
// --com can write the same program with another board. Included by
// driver/board.h in the DOS program's build.
#pragma once

namespace {

// The DOS build compiles the program a second time with other pen starts
// (QUAVERS_BOARD_OTHER_STARTS, above 127 so that no encoding that extends
// a byte's sign can hold them): the bytes in which the two differ are
// where the code holds the starts.
#ifdef QUAVERS_BOARD_OTHER_STARTS
constexpr uint8_t FixedTextStarts[2] = {QUAVERS_BOARD_OTHER_STARTS};
#else
constexpr uint8_t FixedTextStarts[2] = {DefaultBoard.textStarts[0], DefaultBoard.textStarts[1]};
#endif

inline const BannerTable& BannerOnShow() { return BannerTexts; }
// the pen start of text n, 1 or 2
constexpr uint8_t TextStartOnShow(int n) { return FixedTextStarts[n - 1]; }
inline const char* FarewellOnShow() { return FarewellLine.text; }

}  // namespace
