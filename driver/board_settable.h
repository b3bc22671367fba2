// The board on show is Board: DefaultBoard until a host sets its own,
// once, before StartUp; nothing changes it afterwards. Included by
// driver/board.h in every build but the DOS program's.
#pragma once

inline BoardTexts Board = DefaultBoard;

inline const BannerTable& BannerOnShow() { return Board.bannerTexts; }
// the pen start of text n, 1 or 2
inline uint8_t TextStartOnShow(int n) { return Board.textStarts[n - 1]; }
inline const char* FarewellOnShow() { return Board.farewellLine.text; }
