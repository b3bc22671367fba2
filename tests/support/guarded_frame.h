// A 320 x 200 frame inside a larger block whose bytes before and after the
// frame hold a pattern, so a write outside the frame shows.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace quavers_test {

class GuardedFrame {
public:
    static constexpr size_t Guard = 4096;
    static constexpr size_t Bytes = 64000;

    explicit GuardedFrame(uint8_t background = 0) : block_(Guard + Bytes + Guard) {
        for (size_t i = 0; i < block_.size(); ++i) block_[i] = GuardByte(i);
        Fill(background);
    }

    uint8_t* frame() { return block_.data() + Guard; }
    const uint8_t* frame() const { return block_.data() + Guard; }
    uint8_t At(int x, int y) const { return frame()[y * 320 + x]; }
    void Fill(uint8_t value) { memset(frame(), value, Bytes); }

    // Empty when every guard byte still holds its pattern.
    std::string GuardDamage() const {
        for (size_t i = 0; i < Guard; ++i) {
            if (block_[i] != GuardByte(i)) return "written " + std::to_string(Guard - i) + " bytes before the frame";
            const size_t j = Guard + Bytes + i;
            if (block_[j] != GuardByte(j)) return "written " + std::to_string(i) + " bytes after the frame's end";
        }
        return {};
    }

private:
    static uint8_t GuardByte(size_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 31)); }
    std::vector<uint8_t> block_;
};

}  // namespace quavers_test
