// Video files of the show's frames through FFmpeg's libraries; the file
// name's extension picks the container and the codec:
//   .mkv   Matroska, FFV1, lossless RGB: decodes back bit for bit;
//   .mp4   MP4, H.264 (yuv420p, moov atom first), for browsers and phones;
//   .webm  WebM, VP9 (yuv420p).
// Every video declares the frames' pixel aspect: the PC's 5:6, changed by
// the enlargement (5 x 6 gives square pixels and exactly 4:3).
#pragma once

#include <stdint.h>

#include <string>

namespace pictures {

enum class VideoFormat : uint8_t { Matroska, Mp4, WebM };

// The format for the path's extension (case as written); false for any
// other extension.
bool VideoFormatOf(const std::string& path, VideoFormat& format);

struct VideoSettings {
    // Whole-number enlargement per axis, nearest neighbour; 0 leaves it to
    // the format (5 x 6 for .mp4, since players blur small videos; 1 x 1
    // otherwise).
    int scaleX = 0;
    int scaleY = 0;
    // Frames a second as the fraction frames / seconds; the caller hands
    // over one frame per period.
    int rateFrames = 0;
    int rateSeconds = 1;
    // The file written, when not the path itself (a temporary file that
    // the caller renames over the path when the video is complete).
    std::string writeName;
    // Standard output instead of the path (which then only names it in
    // messages), in this format; an .mp4 is written fragmented there, since
    // a pipe cannot be gone back over.
    bool standardOutput = false;
    VideoFormat format = VideoFormat::Matroska;
    // Asked while a write waits (a FIFO that nobody reads): nonzero gives up.
    int (*interrupted)(void*) = nullptr;
};

// The writer never removes a file: what becomes of an unfinished one is
// the caller's to decide (an OutputFile's temporary file is removed).
class VideoWriter {
public:
    ~VideoWriter();  // stops an unfinished file
    // Checks the format, the encoder and its settings before the file is
    // opened, so a refusal leaves nothing behind; a new file gets the
    // process umask's mode. false with a reason naming the path in error.
    bool Open(const std::string& path, const VideoSettings& settings, std::string& error);
    // One video frame: 320 x 200 palette indices and the 6-bit palette.
    bool AddFrame(const uint8_t* pixels, const uint8_t (*palette)[3], std::string& error);
    // Drains the encoder and finishes the file.
    bool Close(std::string& error);
    // Stops the file unfinished (after a failure elsewhere).
    void Discard();

private:
    struct State;
    State* state_ = nullptr;
};

}  // namespace pictures
