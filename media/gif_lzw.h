// The LZW coding of a GIF image's pixels, written here rather than left to
// giflib: giflib's compressor takes one fixed symbol per pixel, matches
// greedily and clears its table the moment it fills. This one takes two
// symbols for a pixel that may be shown either way (an unchanged pixel:
// transparent, or its own colour) and follows whichever the table knows,
// and it clears the table when the content asks for it (see ClearPolicy).
// The codes it makes decode in every GIF decoder: they follow the format's
// own rules (12 bits at most, a full table kept until a clear code).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace pictures {

enum class ClearPolicy : uint8_t {
    WhenFull,   // a clear code as soon as the table fills (giflib's way)
    Never,      // the full table is kept to the end of the image
    OnDecline,  // the full table is kept while it codes as well as when it filled
};

struct LzwChoice {
    ClearPolicy clear = ClearPolicy::WhenFull;
    bool preferAlternate = false;  // where both symbols would do, try alternate's first
    uint8_t declinePercent = 10;   // OnDecline: how much dearer a pixel may get before the clear
    uint8_t branches = 0;          // how many times a run is followed both ways (see Walk)
};

class LzwEncoder {
public:
    // Codes count pixels of symbols below 1 << minCodeSize (2 to 8). Pixel
    // i is primary[i] or alternate[i]: the two are equal where there is no
    // choice. out receives the code stream as bytes (clear code first, end
    // code last), without the GIF's sub-block lengths.
    void Encode(const uint8_t* primary, const uint8_t* alternate, size_t count, int minCodeSize, LzwChoice choice,
                std::vector<uint8_t>& out);

private:
    static constexpr int MaxBits = 12;
    static constexpr uint32_t MaxCodes = 1u << MaxBits;

    void Reset();
    void Put(uint32_t code);
    size_t Walk(size_t i, uint32_t root, uint32_t& code) const;
    size_t Follow(size_t j, uint32_t code, int& budget, uint32_t& end) const;

    // the table: child_[prefix << symbolBits_ | symbol], 0 for none (no
    // entry can be code 0: entries start above the end code)
    std::vector<uint16_t> child_;
    std::vector<uint32_t> filled_;  // the slots of child_ in use, to empty at a clear
    int symbolBits_ = 8;
    int branches_ = 0;
    uint32_t clearCode_ = 0;
    uint32_t next_ = 0;         // the code the encoder's next entry takes
    uint32_t decoderNext_ = 0;  // the decoder's, one entry behind
    uint32_t codesSinceClear_ = 0;
    const uint8_t* first_ = nullptr;   // the symbol tried first at each pixel
    const uint8_t* second_ = nullptr;  // and the other
    size_t count_ = 0;
    std::vector<uint8_t>* out_ = nullptr;
    uint64_t bits_ = 0;  // bits waiting to be written, LSB first
    int bitCount_ = 0;
    uint64_t written_ = 0;  // bits written in all
};

}  // namespace pictures
