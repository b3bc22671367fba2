#include "platform/dos/program_image.h"

#include <string.h>

namespace dos {

namespace {

bool Holds(size_t offset, const void* bytes, size_t count) {
    return offset <= ProgramImageSize && count <= ProgramImageSize - offset &&
        memcmp(ProgramImage + offset, bytes, count) == 0;
}

}  // namespace

bool ProgramWithBoard(const BoardTexts& board, unsigned char* image) {
    if (!Holds(ProgramBannerTextsOffset, &DefaultBoard.bannerTexts, sizeof(BannerTable)) ||
        !Holds(ProgramFarewellLineOffset, &DefaultBoard.farewellLine, sizeof(FarewellText)))
        return false;
    for (size_t k = 0; k < ProgramTextStartByteCount; ++k) {
        const TextStartByte& start = ProgramTextStartBytes[k];
        if (start.text < 1 || start.text > 2 || !Holds(start.offset, &DefaultBoard.textStarts[start.text - 1], 1))
            return false;
    }
    memcpy(image, ProgramImage, ProgramImageSize);
    // The farewell line is written up to its first NUL: a shorter line
    // than the default's is followed by NULs to its end.
    memcpy(image + ProgramBannerTextsOffset, &board.bannerTexts, sizeof(BannerTable));
    memcpy(image + ProgramFarewellLineOffset, &board.farewellLine, sizeof(FarewellText));
    for (size_t k = 0; k < ProgramTextStartByteCount; ++k)
        image[ProgramTextStartBytes[k].offset] = board.textStarts[ProgramTextStartBytes[k].text - 1];
    return true;
}

}  // namespace dos
