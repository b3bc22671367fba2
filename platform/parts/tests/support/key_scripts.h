// One table of key scripts for everything that holds key bytes back for the
// frame cycle: parts::KeyBatches alone and the runtime's mailbox run the same
// cases.
//
// A script is what reaches the host and what the frame cycle does: key
// bytes (hex pairs) of the current batch, 'b' (the batch ends: the bytes
// since the last 'b' arrived together), 's' (the step is taken), 'p' (a
// frame is presented), 'r' (the frame cycle reads the case's key, which is
// recorded), 'f' (the end of a frame as a page sees it, its keys arriving
// while it waits for the refresh: presented, read, next step) and 'q' (a
// quit is asked for: Esc counts as held from then on; the mailbox only).
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace keyscripts {

struct Case {
    const char* name;
    const char* script;
    std::vector<int> reads;  // the key's entry at each read
    uint8_t key = 0x01;      // the entry read (Esc unless said)
};

// clang-format off
inline const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"HeldAcrossReads", "01 b f f 81 b f", {1, 1, 0}},
        {"PressAndReleaseInOneBatch", "01 81 b f f", {1, 0}},
        {"PressAndReleaseInOneBatchThenFrames", "01 81 b s p r s p r", {1, 0}},
        // separate batches with no read between: a press shorter than a frame
        {"PressAndReleaseInTwoBatches", "01 b 81 b f", {0}},
        {"PressAndReleaseInTwoBatchesThenAFrame", "01 b 81 b s p r", {0}},
        {"PressAFrameThenTheRelease", "01 b s p r 81 b s p r", {1, 0}},
        {"RepeatedPressesThenRelease", "01 01 01 81 b f f", {1, 0}},
        // two taps in one batch: the first is seen, the second after it
        {"TwoTapsInOneBatch", "01 81 01 81 b f f f", {1, 1, 0}},
        {"TwoTapsInOneBatchThenFrames", "01 81 01 81 b s p r s p r s p r", {1, 1, 0}},
        // the waiting bytes keep their order behind the held-back release
        {"ReleaseThenOtherKeys", "01 81 1E 9E b f f", {1, 0}},
        {"WaitingSurvivesBatchesWithoutARead", "01 81 b b f f", {1, 0}},
        {"LaterBatchQueuesBehindTheWait", "01 81 b 01 b f f f", {1, 1, 1}},
        {"PressedAgainBeforeTheFrameStillHeld", "01 81 b 01 b s p r s p r", {1, 1}},
        {"LaterReleaseQueuesBehindTheWait", "01 81 b 01 b 81 b f f f", {1, 1, 0}},
        // a later tap in batches of its own does not cut the first one short
        {"ASecondTapInLaterBatches", "01 81 b 01 b 81 b s p r s p r s p r", {1, 1, 0}},
        // a prefix byte clears entry 0x60, never Esc
        {"ExtendedKeysAround", "E0 48 01 E0 C8 81 b f f", {1, 0}},
        {"AnExtendedKeyWithItsPrefix", "E0 48 E0 C8 b s p r s p r", {1, 0}, 0x48},
        {"ReleaseOfAKeyNotPressed", "81 b f", {0}},
        // the key was pressed in an earlier batch: its release counts at once
        {"ReleaseInALaterBatch", "01 b f 81 b f", {1, 0}},
        // keys on a thread of their own arrive anywhere in the frame cycle:
        // only a present after the press is followed by a read that saw it
        {"BatchAfterAReadBeforeTheStep", "s p r 01 81 b s p r s p r", {0, 1, 0}},
        {"BatchBetweenAPresentAndItsRead", "s p 01 81 b r s p r s p r", {1, 1, 0}},
        {"StepsWithoutAPresentKeepWaiting", "01 81 b s s s r p r s r", {1, 1, 0}},
        {"AReleaseAfterQuitDoesNotLetGo", "01 81 b q s p r s p r", {1, 1}},
    };
    return cases;
}
// clang-format on

inline bool Quits(const Case& c) { return std::string(c.script).find('q') != std::string::npos; }

// Runs c's script against target, which has Byte(uint8_t), EndBatch(),
// Step(), Present(), Quit() and Read(key); returns the reads.
template <class Target>
std::vector<int> Run(const Case& c, Target& target) {
    std::vector<int> reads;
    for (const char* p = c.script; *p; ++p) {
        switch (*p) {
        case ' ': break;
        case 'b': target.EndBatch(); break;
        case 's': target.Step(); break;
        case 'p': target.Present(); break;
        case 'r': reads.push_back(target.Read(c.key)); break;
        case 'q': target.Quit(); break;
        case 'f':
            target.Present();
            reads.push_back(target.Read(c.key));
            target.Step();
            break;
        default: target.Byte(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16))); ++p;
        }
    }
    return reads;
}

}  // namespace keyscripts
