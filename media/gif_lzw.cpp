#include "media/gif_lzw.h"

namespace pictures {
namespace {

// The width of the codes a decoder reads when its next entry is next.
int CodeWidth(uint32_t next, int minCodeSize) {
    int width = minCodeSize + 1;
    while (width < 12 && next >= (1u << width)) ++width;
    return width;
}

}  // namespace

void LzwEncoder::Reset() {
    for (const uint32_t slot : filled_) child_[slot] = 0;
    filled_.clear();
    next_ = clearCode_ + 2;
    decoderNext_ = clearCode_ + 2;
    codesSinceClear_ = 0;
}

void LzwEncoder::Put(uint32_t code) {
    const int width = CodeWidth(decoderNext_, symbolBits_);
    bits_ |= static_cast<uint64_t>(code) << bitCount_;
    bitCount_ += width;
    written_ += static_cast<uint64_t>(width);
    while (bitCount_ >= 8) {
        out_->push_back(static_cast<uint8_t>(bits_ & 0xFF));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
    if (code == clearCode_) {
        Reset();
        return;
    }
    // the decoder makes an entry from each code but the first after a clear
    if (codesSinceClear_ > 0 && decoderNext_ < MaxCodes) ++decoderNext_;
    ++codesSinceClear_;
}

// The longest run from pixel i that the table holds, starting with root:
// its length, and its code in code. Where the table goes on with either of
// a pixel's symbols, both ways are followed, up to branches_ times.
size_t LzwEncoder::Walk(size_t i, uint32_t root, uint32_t& code) const {
    int budget = branches_;
    return Follow(i + 1, root, budget, code) - i;
}

// From pixel j on, with the run so far coded as code: where the run ends.
size_t LzwEncoder::Follow(size_t j, uint32_t code, int& budget, uint32_t& end) const {
    for (; j < count_; ++j) {
        const uint32_t a = child_[code << symbolBits_ | first_[j]];
        const uint32_t b = second_[j] != first_[j] ? child_[code << symbolBits_ | second_[j]] : 0;
        if (a != 0 && b != 0 && budget > 0) {
            --budget;
            uint32_t endA, endB;
            const size_t reachA = Follow(j + 1, a, budget, endA);
            const size_t reachB = Follow(j + 1, b, budget, endB);
            end = reachB > reachA ? endB : endA;
            return reachB > reachA ? reachB : reachA;
        }
        const uint32_t c = a != 0 ? a : b;
        if (c == 0) break;
        code = c;
    }
    end = code;
    return j;
}

void LzwEncoder::Encode(const uint8_t* primary, const uint8_t* alternate, size_t count, int minCodeSize,
                        LzwChoice choice, std::vector<uint8_t>& out) {
    symbolBits_ = minCodeSize;
    clearCode_ = 1u << minCodeSize;
    const size_t slots = static_cast<size_t>(MaxCodes) << symbolBits_;
    if (child_.size() < slots) child_.assign(slots, 0);
    filled_.reserve(MaxCodes);
    branches_ = choice.branches;
    first_ = choice.preferAlternate ? alternate : primary;
    second_ = choice.preferAlternate ? primary : alternate;
    count_ = count;
    out_ = &out;
    bits_ = 0;
    bitCount_ = 0;
    written_ = 0;
    Reset();
    Put(clearCode_);

    // OnDecline: from the moment the table fills, the bits a pixel costs
    // are measured over windows of codes; a window that costs more than
    // the first one after the fill by the margin ends the table
    constexpr uint32_t Window = 256;
    uint64_t windowBits = 0, windowStart = 0;
    size_t windowPixels = 0;
    uint32_t windowCodes = 0;
    double reference = 0;  // bits a pixel in the first window after the fill; 0 until measured

    bool pending = false;
    uint32_t pendingCode = 0;
    size_t i = 0;
    while (i < count) {
        // the run's first symbol: of the pixel's two, the one that runs longer
        uint32_t root = first_[i];
        if (second_[i] != first_[i]) {
            uint32_t code;
            const size_t a = Walk(i, first_[i], code);
            const size_t b = Walk(i, second_[i], code);
            if (b > a) root = second_[i];
        }
        if (pending && next_ < MaxCodes) {
            const uint32_t slot = pendingCode << symbolBits_ | root;
            child_[slot] = static_cast<uint16_t>(next_++);
            filled_.push_back(slot);
        }
        uint32_t code;
        const size_t length = Walk(i, root, code);
        if (pending) {
            // the previous run is written once the next one's first symbol
            // has made its entry; a clear comes before this run's code
            const bool full = next_ >= MaxCodes;
            bool clear = false;
            if (full && choice.clear == ClearPolicy::WhenFull) clear = true;
            if (full && choice.clear == ClearPolicy::OnDecline) {
                if (windowCodes == 0) windowStart = written_;
                windowPixels += length;
                if (++windowCodes == Window) {
                    windowBits = written_ - windowStart;
                    const double cost = double(windowBits) / double(windowPixels);
                    if (reference == 0) {
                        reference = cost;
                    } else if (cost > reference * (1.0 + choice.declinePercent / 100.0)) {
                        clear = true;
                    }
                    windowCodes = 0;
                    windowPixels = 0;
                }
            }
            if (clear) {
                Put(clearCode_);
                reference = 0;
                windowCodes = 0;
                windowPixels = 0;
                // the run is matched again in the empty table
                pending = false;
                continue;
            }
        }
        Put(code);
        pending = true;
        pendingCode = code;
        i += length;
    }
    Put(clearCode_ + 1);
    if (bitCount_ > 0) out.push_back(static_cast<uint8_t>(bits_ & 0xFF));
}

}  // namespace pictures
