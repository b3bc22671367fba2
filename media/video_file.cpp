/*
 * Writes 320 x 200 palette frames as a video through libavformat and libavcodec. Open picks a
 * FormatInfo from the path's extension (or settings.format for standard output). It builds the
 * encoder, stream and one reusable AVFrame, and only then opens the output and writes the header.
 * AddFrame converts each frame with the video_pixels.h helpers and encodes it with the next pts.
 * Close drains the encoder, writes the trailer and closes the output. Everything lives in one heap
 * State whose destructor frees any partly built set of objects, so each failure path just calls
 * Discard.
 */
#include "media/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <cstring>

#include "engine/frame.h"
#include "platform/command_line/quoted.h"
#include "media/video_pixels.h"

namespace pictures {

using command_line::QuotedPath;
namespace {

constexpr int SourceWidth = FrameWidth;
constexpr int SourceHeight = FrameHeight;
constexpr int LargestScale = 12;

struct FormatInfo {
    const char* extension;
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;  // what the encoder takes
    int scaleX, scaleY;    // the default enlargement
};

// The order must match VideoFormat: VideoFormatOf casts the index to the enum and Open indexes
// back with it. The .mp4 default of 5 x 6 makes 1600 x 1200.
const FormatInfo Formats[] = {
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, 1, 1},
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, 5, 6},
    {".webm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, 1, 1},
};

std::string AvError(int code) {
    // Zero-filled, so the returned text ends within the buffer.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t n = strlen(end);
    // Strictly longer, so a name that is only ".mkv" matches no format.
    return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

bool VideoFormatOf(const std::string& path, VideoFormat& format) {
    for (size_t i = 0; i < sizeof Formats / sizeof Formats[0]; ++i)
        if (EndsWith(path, Formats[i].extension)) {
            format = static_cast<VideoFormat>(i);
            return true;
        }
    return false;
}

struct VideoWriter::State {
    std::string path;
    const FormatInfo* info = nullptr;
    int scaleX = 1, scaleY = 1;
    int width = 0, height = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Counted from 0 in the codec's time base of one frame period, so frame n is stamped n.
    int64_t nextPts = 0;

    // Frees in the reverse order of building; the output is closed only if it was opened.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool Fail(const std::string& why, std::string& error) {
        error = "cannot write " + QuotedPath(path) + ": " + why;
        return false;
    }

    // Hands the encoder's packets to the muxer; frame null drains it.
    bool Encode(const AVFrame* input, std::string& error) {
        // A null input puts the encoder into draining, after which the loop ends with AVERROR_EOF.
        int code = avcodec_send_frame(codec, input);
        if (code < 0) return Fail(AvError(code), error);
        for (;;) {
            code = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input before it can give another packet.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) return Fail(AvError(code), error);
            // The muxer may have changed the stream's time base while writing the header, so each
            // packet is converted from the codec's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            code = av_interleaved_write_frame(format, packet);
            if (code < 0) return Fail(AvError(code), error);
        }
    }
};

VideoWriter::~VideoWriter() { Discard(); }

void VideoWriter::Discard() {
    delete state_;
    state_ = nullptr;
}

bool VideoWriter::Open(const std::string& path, const VideoSettings& settings, std::string& error) {
    // Starts from nothing, so a writer can be opened again.
    Discard();
    // the libraries' own log lines would break the tool's one-line errors
    av_log_set_level(AV_LOG_QUIET);
    state_ = new State();
    State& s = *state_;
    s.path = path;
    VideoFormat kind = settings.format;
    // For standard output the settings' format is used as given; otherwise the extension decides.
    if (!settings.standardOutput && !VideoFormatOf(path, kind)) {
        Discard();
        error = "cannot write " + QuotedPath(path) + ": a video's name ends in .mkv, .mp4 or .webm";
        return false;
    }
    s.info = &Formats[static_cast<int>(kind)];
    // A scale of 0 (or below) takes the format's default.
    s.scaleX = settings.scaleX > 0 ? settings.scaleX : s.info->scaleX;
    s.scaleY = settings.scaleY > 0 ? settings.scaleY : s.info->scaleY;
    auto fail = [&](const std::string& why) {
        error = "cannot write " + QuotedPath(path) + ": " + why;
        Discard();
        return false;
    };
    if (s.scaleX > LargestScale || s.scaleY > LargestScale) return fail("enlargement past 12 times");
    if (settings.rateFrames <= 0 || settings.rateSeconds <= 0) return fail("no frame rate");
    // With 5 x 6, 320 x 200 becomes 1600 x 1200.
    s.width = SourceWidth * s.scaleX;
    s.height = SourceHeight * s.scaleY;

    // "file:" keeps a name with a colon from being taken for a protocol
    const std::string url =
        settings.standardOutput ? "pipe:1" : "file:" + (settings.writeName.empty() ? path : settings.writeName);
    // The muxer is named rather than guessed from the URL, since writeName may carry another
    // extension.
    int code = avformat_alloc_output_context2(&s.format, nullptr, s.info->muxer, url.c_str());
    if (code < 0 || !s.format) return fail(std::string("no ") + s.info->muxer + " muxer in this FFmpeg");
    const AVCodec* encoder = avcodec_find_encoder_by_name(s.info->encoder);
    if (!encoder) return fail(std::string("no ") + s.info->encoder + " encoder in this FFmpeg");
    s.codec = avcodec_alloc_context3(encoder);
    if (!s.codec) return fail("out of memory");
    AVCodecContext* c = s.codec;
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = s.info->pixels;
    // The time base is seconds over frames: 25 frames in 1 second gives 1/25, one pts step per
    // frame.
    c->time_base = AVRational{settings.rateSeconds, settings.rateFrames};
    c->framerate = AVRational{settings.rateFrames, settings.rateSeconds};
    // the PC's pixel is 5 wide for 6 tall; each is scaleX x scaleY here
    av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den, 5 * s.scaleY, 6 * s.scaleX, 1 << 16);
    if (s.info->pixels == AV_PIX_FMT_YUV420P) {
        // BT.601's matrix into the limited range (video_pixels.h); sRGB colours
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
    // Containers that keep codec setup in their own header need the encoder to put it there.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    switch (kind) {
    case VideoFormat::Matroska:
        // Every FFV1 frame is a keyframe.
        c->gop_size = 1;
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
        break;
    case VideoFormat::Mp4:
        // Flat colours in blocks of whole pixels: the cheapest motion
        // search (diamond, sub-pixel refinement 1, no inter partitions
        // below 16 x 16) costs little size on them and halves the
        // encoder's time; the lookahead and the macroblock tree it feeds
        // stay (without them the file grows by two thirds). Frame threads,
        // as many as x264 picks for the cores, encode while the next frames
        // are made.
        c->gop_size = 10 * settings.rateFrames / settings.rateSeconds + 1;
        c->thread_count = 0;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "animation", 0);
        // A video at (nearly) the PC's own 320 x 200 is enlarged by the
        // player, which shows the codec's loss more; it costs little at
        // that size to lose less.
        av_dict_set(&options, "crf", s.scaleX * s.scaleY >= 4 ? "16" : "12", 0);
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "x264-params", "me=dia:subme=1:partitions=i8x8,i4x4", 0);
        break;
    case VideoFormat::WebM:
        c->gop_size = 10 * settings.rateFrames / settings.rateSeconds + 1;
        // With crf set and no bit rate, VP9 encodes for constant quality.
        c->bit_rate = 0;  // constant quality
        av_dict_set(&options, "crf", "20", 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "5", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        break;
    }
    code = avcodec_open2(c, encoder, &options);
    // avcodec_open2 removes the options it used; the rest are freed unused.
    av_dict_free(&options);
    if (code < 0)
        return fail(std::string("the ") + s.info->encoder + " encoder refuses " + std::to_string(s.width) + " x " +
                    std::to_string(s.height) + ": " + AvError(code));

    s.stream = avformat_new_stream(s.format, nullptr);
    if (!s.stream) return fail("out of memory");
    code = avcodec_parameters_from_context(s.stream->codecpar, c);
    if (code < 0) return fail(AvError(code));
    // The muxer may still change this when the header is written.
    s.stream->time_base = c->time_base;
    s.stream->avg_frame_rate = c->framerate;
    s.stream->sample_aspect_ratio = c->sample_aspect_ratio;

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) return fail("out of memory");
    s.frame->format = c->pix_fmt;
    s.frame->width = s.width;
    s.frame->height = s.height;
    // Alignment 0 lets the library choose, so linesize can exceed the width; that is why strides
    // are passed on.
    code = av_frame_get_buffer(s.frame, 0);
    if (code < 0) return fail(AvError(code));

    // Only now the file: everything that could refuse has agreed.
    const AVIOInterruptCB interrupt = {settings.interrupted, nullptr};
    s.format->interrupt_callback = interrupt;
    // Opening creates the file; every earlier failure left no file behind.
    code = avio_open2(&s.format->pb, url.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr);
    if (code < 0) return fail(AvError(code));
    AVDictionary* muxing = nullptr;
    if (kind == VideoFormat::Mp4)
        av_dict_set(&muxing, "movflags",
                    settings.standardOutput ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart", 0);
    code = avformat_write_header(s.format, &muxing);
    av_dict_free(&muxing);
    if (code < 0) return fail(AvError(code));
    return true;
}

bool VideoWriter::AddFrame(const uint8_t* pixels, const uint8_t (*palette)[3], std::string& error) {
    State& s = *state_;
    // The frame is reused; this makes sure the encoder no longer shares its buffer before it is
    // overwritten.
    int code = av_frame_make_writable(s.frame);
    if (code < 0) return s.Fail(AvError(code), error);
    if (s.info->pixels == AV_PIX_FMT_YUV420P) {
        Yuv colours[256];
        YuvColours(palette, colours);
        uint8_t* const planes[3] = {s.frame->data[0], s.frame->data[1], s.frame->data[2]};
        const ptrdiff_t strides[3] = {s.frame->linesize[0], s.frame->linesize[1], s.frame->linesize[2]};
        // 320 and 200 are even, so the enlarged size is always even, as Yuv420Frame needs.
        Yuv420Frame(pixels, SourceWidth, SourceHeight, s.scaleX, s.scaleY, colours, planes, strides);
    } else {
        Bgr0 colours[256];
        Bgr0Colours(palette, colours);
        uint8_t* target = s.frame->data[0];
        const ptrdiff_t stride = s.frame->linesize[0];
        for (int y = 0; y < SourceHeight; ++y) {
            // Each source row is built once at the top of its block, then copied to the block's
            // other scaleY - 1 rows, 4 bytes per pixel.
            uint8_t* first = target + stride * y * s.scaleY;
            Bgr0Row(pixels + y * SourceWidth, SourceWidth, s.scaleX, colours, first);
            for (int k = 1; k < s.scaleY; ++k) memcpy(first + stride * k, first, static_cast<size_t>(s.width) * 4);
        }
    }
    s.frame->pts = s.nextPts++;
    return s.Encode(s.frame, error);
}

bool VideoWriter::Close(std::string& error) {
    // With nothing open there is nothing to finish, so a second Close also succeeds.
    if (!state_) return true;
    State& s = *state_;
    bool ok = s.Encode(nullptr, error);
    if (ok) {
        const int code = av_write_trailer(s.format);
        if (code < 0) ok = s.Fail(AvError(code), error);
    }
    if (ok) {
        // A write error recorded earlier during muxing is checked with the close's own result; the
        // earlier one is reported first.
        const int written = s.format->pb->error;
        const int closed = avio_closep(&s.format->pb);
        if (written < 0 || closed < 0) ok = s.Fail(AvError(written < 0 ? written : closed), error);
    }
    // The state is freed whether or not finishing worked.
    Discard();
    return ok;
}

}  // namespace pictures
