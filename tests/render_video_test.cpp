// quavers-render --video, decoded back with FFmpeg's libraries: frame
// count, timestamps at the PC's exact rate (or a display's), the declared
// pixel aspect, and the pictures (bit for bit in .mkv, at least 40 dB PSNR
// in the lossy formats). Errors leave no file behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/parts/vga.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/frame_records.h"

namespace {

using quavers_test::ChildOptions;
using quavers_test::ChildResult;

struct Decoded {
    std::string error;
    int width = 0, height = 0;
    AVRational aspect{0, 1};  // the stream's sample aspect ratio
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};  // as the container declares it
    std::string codec;
    std::vector<int64_t> pts;
    std::vector<std::vector<uint8_t>> rgb;  // width x height x 3 per frame
    std::vector<std::vector<uint8_t>> yuv;  // the Y, U and V planes of 4:2:0 frames, packed
};

// 8-bit RGB as 4:2:0 YUV planes, packed (BT.601, limited range, as the
// lossy files declare).
std::vector<uint8_t> ToYuv420(const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> yuv(static_cast<size_t>(width) * height * 3 / 2);
    SwsContext* convert =
        sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const uint8_t* in[1] = {rgb.data()};
    const int inStride[1] = {width * 3};
    uint8_t* out[3] = {yuv.data(), yuv.data() + width * height, yuv.data() + width * height * 5 / 4};
    const int outStride[3] = {width, width / 2, width / 2};
    sws_scale(convert, in, inStride, 0, height, out, outStride);
    sws_freeContext(convert);
    return yuv;
}

// Every frame of the file's video stream, as 8-bit RGB (the limited-range
// BT.601 matrix for YUV, as the file declares).
Decoded Decode(const std::string& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        d.error = "cannot open " + path;
        return d;
    }
    AVCodecContext* codec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* convert = nullptr;
    int index = -1;
    const AVCodec* decoder = nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0 ||
        (index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0) {
        d.error = "no video stream";
    } else {
        AVStream* stream = format->streams[index];
        d.aspect =
            stream->sample_aspect_ratio.num ? stream->sample_aspect_ratio : stream->codecpar->sample_aspect_ratio;
        d.timeBase = stream->time_base;
        d.frameRate = stream->avg_frame_rate;
        d.codec = avcodec_get_name(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, stream->codecpar);
        codec->thread_count = 1;
        if (avcodec_open2(codec, decoder, nullptr) < 0) d.error = "cannot open the decoder";
        d.width = codec->width;
        d.height = codec->height;
        auto receive = [&]() {
            while (avcodec_receive_frame(codec, frame) == 0) {
                if (!convert)
                    convert =
                        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGB24,
                                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
                std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
                uint8_t* planes[1] = {rgb.data()};
                const int strides[1] = {frame->width * 3};
                sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, strides);
                d.rgb.push_back(std::move(rgb));
                if (frame->format == AV_PIX_FMT_YUV420P) {
                    const int w = frame->width, h = frame->height;
                    std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2);
                    uint8_t* out = yuv.data();
                    for (int p = 0; p < 3; ++p) {
                        const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
                        for (int y = 0; y < ph; ++y, out += pw)
                            memcpy(out, frame->data[p] + y * frame->linesize[p], pw);
                    }
                    d.yuv.push_back(std::move(yuv));
                }
                d.pts.push_back(frame->best_effort_timestamp);
            }
        };
        while (d.error.empty() && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) < 0) d.error = "bad packet";
            av_packet_unref(packet);
            receive();
        }
        avcodec_send_packet(codec, nullptr);
        receive();
    }
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return d;
}

// The frame as the screen shows it, enlarged sx x sy, as 8-bit RGB.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& frame, const uint8_t (*palette)[3], int sx, int sy) {
    const int width = 320 * sx, height = 200 * sy;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = frame[(y / sy) * 320 + x / sx];
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = vga::Scale6To8(palette[index][c]);
        }
    return rgb;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double e = double(a[i]) - double(b[i]);
        sum += e * e;
    }
    if (sum == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

class RenderVideo : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::current_path().string() + "/render_video_XXXXXX";
        ASSERT_NE(mkdtemp(directory.data()), nullptr);
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(directory);
    }
    ChildResult Render(const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) {
        std::vector<std::string> argv = {QUAVERS_RENDER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildOptions options;
        options.captureDirectory = directory;
        options.environment = std::move(environment);
        options.timeoutSeconds = 500;
        return quavers_test::RunChild(argv, options);
    }
    std::string directory;
};

// The tick script of the videos: both banner texts, steps of 1 to 4.
const char TickList[] = "0*60,3,0*20,150,1*20,2*18";

std::vector<uint32_t> Ticks() {
    std::vector<uint32_t> ticks;
    std::string error;
    EXPECT_TRUE(headless::ParseTickList(TickList, ticks, error)) << error;
    return ticks;
}

struct VideoCase {
    const char* name;
    std::vector<std::string> extra;  // more arguments
    const char* codec;
    int sx, sy;                        // the enlargement the file must have
    int aspectNum, aspectDen;          // its declared pixel aspect
    uint64_t rateFrames, rateSeconds;  // frames a second as a fraction
    bool exact;                        // bit for bit, else PSNR >= 40 dB
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class RenderVideoFormats : public RenderVideo, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(RenderVideoFormats, DecodesToTheShowsFrames) {
    const VideoCase& c = GetParam();
    const std::string path = directory + "/" + c.name;
    std::vector<std::string> arguments = {"--ticks", TickList, "--video", path};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ChildResult r = Render(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Decoded d = Decode(path);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.codec, c.codec);
    EXPECT_EQ(d.width, 320 * c.sx);
    EXPECT_EQ(d.height, 200 * c.sy);
    // the pixel aspect, and so a 4:3 picture whatever the enlargement; WebM
    // can only give the shown width in whole pixels (rounded)
    const double shownWidth = double(d.width) * d.aspect.num / d.aspect.den;
    const double wanted = double(d.width) * c.aspectNum / c.aspectDen;
    if (c.codec == std::string("vp9")) {
        EXPECT_LE(std::fabs(shownWidth - wanted), 0.5) << d.aspect.num << ":" << d.aspect.den;
    } else {
        EXPECT_EQ(d.aspect.num * c.aspectDen, d.aspect.den * c.aspectNum) << d.aspect.num << ":" << d.aspect.den;
    }
    EXPECT_NEAR(shownWidth / d.height, 4.0 / 3.0, 0.5 / d.height);

    const std::vector<uint32_t> ticks = Ticks();
    quavers_test::Replay replay;
    for (uint32_t n = 1; n <= ticks.size(); ++n) replay.keep.push_back(n);
    replay.Run(ticks);
    const uint64_t n = ticks.size();
    // A display at the rate: video frame j (at j / rate s) is the frame
    // presented last by then; frame k is on screen from beat k - 1 to k.
    std::vector<uint64_t> shown;
    for (uint64_t j = 0; j * c.rateSeconds * 25175000 < n * 359200 * c.rateFrames; ++j)
        shown.push_back(j * c.rateSeconds * 25175000 / (c.rateFrames * 359200) + 1);
    ASSERT_EQ(d.rgb.size(), shown.size());
    // timestamps at the rate, to the container's precision
    const double period = double(c.rateSeconds) / double(c.rateFrames);
    const double unit = av_q2d(d.timeBase);
    for (size_t j = 0; j < d.pts.size(); ++j)
        EXPECT_LE(std::fabs(double(d.pts[j] - d.pts[0]) * unit - double(j) * period), unit / 2 + 1e-9) << "frame " << j;
    if (d.frameRate.num != 0) {
        EXPECT_NEAR(av_q2d(d.frameRate), double(c.rateFrames) / double(c.rateSeconds), 0.001);
    }

    // Lossy files: the codec's loss is PSNR over the 4:2:0 planes against
    // the exact frames in the same planes, as video tools measure it; in
    // RGB, 4:2:0 also halves the colour of each pixel's edges, so there the
    // bound only catches wrong colours (a wrong matrix, swapped channels).
    double worstYuv = INFINITY, worstRgb = INFINITY;
    for (size_t j = 0; j < shown.size(); ++j) {
        const std::vector<uint8_t> expected = Expected(replay.kept[shown[j] - 1], replay.palette, c.sx, c.sy);
        if (c.exact) {
            ASSERT_TRUE(d.rgb[j] == expected) << "video frame " << j << " is not frame " << shown[j];
        } else {
            ASSERT_EQ(d.yuv.size(), d.rgb.size()) << "not 4:2:0";
            worstYuv = std::min(worstYuv, Psnr(d.yuv[j], ToYuv420(expected, d.width, d.height)));
            worstRgb = std::min(worstRgb, Psnr(d.rgb[j], expected));
        }
    }
    if (!c.exact) {
        EXPECT_GE(worstYuv, 40.0) << "worst frame's PSNR";
        EXPECT_GE(worstRgb, 30.0) << "worst frame's PSNR in RGB";
        RecordProperty("worst_psnr_db", std::to_string(worstYuv));
        RecordProperty("worst_rgb_psnr_db", std::to_string(worstRgb));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderVideoFormats,
                         ::testing::Values(
                             // the PC's rate: 25175000 / 359200 = 125875 / 1796 frames a second
                             VideoCase{"show.mkv", {}, "ffv1", 1, 1, 5, 6, 125875, 1796, true},
                             VideoCase{"show.mp4", {}, "h264", 5, 6, 1, 1, 125875, 1796, false},
                             VideoCase{"show.webm", {}, "vp9", 1, 1, 5, 6, 125875, 1796, false},
                             VideoCase{"scaled.mkv", {"--scale", "2x3"}, "ffv1", 2, 3, 5, 4, 125875, 1796, true},
                             VideoCase{"small.mp4", {"--scale", "1x1"}, "h264", 1, 1, 5, 6, 125875, 1796, false},
                             VideoCase{"tall.webm", {"--scale", "2x3"}, "vp9", 2, 3, 5, 4, 125875, 1796, false},
                             // a display's rate: 60 Hz skips frames, 25 Hz more, 120 Hz repeats
                             VideoCase{"at60.mkv", {"--fps", "60"}, "ffv1", 1, 1, 5, 6, 60, 1, true},
                             VideoCase{"at25.mkv", {"--fps", "25"}, "ffv1", 1, 1, 5, 6, 25, 1, true},
                             VideoCase{"at120.mkv", {"--fps", "120"}, "ffv1", 1, 1, 5, 6, 120, 1, true},
                             VideoCase{"at29.97.mkv", {"--fps", "29.97"}, "ffv1", 1, 1, 5, 6, 2997, 100, true},
                             VideoCase{
                                 "at60.mp4", {"--fps", "60", "--scale", "1x1"}, "h264", 1, 1, 5, 6, 60, 1, false}),
                         [](const ::testing::TestParamInfo<VideoCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

struct VideoErrorCase {
    const char* name;  // the file, in the test's directory
    std::vector<std::string> environment;
    const char* reason;  // a regular expression for what follows the name
};

void PrintTo(const VideoErrorCase& c, std::ostream* os) { *os << c.name; }

class RenderVideoErrors : public RenderVideo, public ::testing::WithParamInterface<VideoErrorCase> {};

// Exit 1 with one line naming the file, and nothing left behind.
TEST_P(RenderVideoErrors, NameTheFileAndLeaveNothing) {
    const VideoErrorCase& c = GetParam();
    ASSERT_TRUE(std::ofstream(directory + "/plain").good());
    const std::string path = directory + "/" + c.name;
    const ChildResult r = Render({"--ticks", "0*3", "--video", path, "--raw", directory + "/f.raw"}, c.environment);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, std::regex("quavers-render: cannot write '" + path + "': " + c.reason + "\n")))
        << r.err;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "plain" || name == "child_stdout" || name == "child_stderr") << name << " left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderVideoErrors,
    ::testing::Values(VideoErrorCase{"plain/show.mkv", {}, "[^\\n]+"},
                      VideoErrorCase{"missing/show.webm", {}, "No such file or directory"},
                      VideoErrorCase{"show.mp4",
                                     {"LD_PRELOAD=" QUAVERS_HIDE_X264, "ASAN_OPTIONS=verify_asan_link_order=0"},
                                     "no libx264 encoder in this FFmpeg"}),
    [](const ::testing::TestParamInfo<VideoErrorCase>& info) { return std::to_string(info.index); });

struct PipedCase {
    std::vector<std::string> format;  // --video-format, or nothing (Matroska)
    const char* file;                 // the same video written to a file
    const char* codec;
};

void PrintTo(const PipedCase& c, std::ostream* os) { *os << c.file; }

class RenderVideoPiped : public RenderVideo, public ::testing::WithParamInterface<PipedCase> {};

// "--video -" streams the video through a pipe, in the format asked for,
// and the farewell goes to standard error: what comes out of the pipe
// decodes to the frames of the same video written to a file.
TEST_P(RenderVideoPiped, DecodesAsTheFileDoes) {
    const PipedCase& c = GetParam();
    const std::string piped = directory + "/piped", file = directory + "/" + c.file;
    std::vector<std::string> arguments = {"/bin/bash", "-c",           "set -o pipefail; \"$@\" | cat > \"$0\"",
                                          piped,       QUAVERS_RENDER, "--ticks",
                                          TickList,    "--video",      "-"};
    arguments.insert(arguments.end(), c.format.begin(), c.format.end());
    ChildOptions options;
    options.captureDirectory = directory;
    options.timeoutSeconds = 500;
    const ChildResult r = quavers_test::RunChild(arguments, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(" Now you've seen the notes", 0), 0u) << r.err;
    ASSERT_EQ(Render({"--ticks", TickList, "--video", file}).exitCode, 0);
    const Decoded fromPipe = Decode(piped), fromFile = Decode(file);
    ASSERT_EQ(fromPipe.error, "");
    ASSERT_EQ(fromFile.error, "");
    EXPECT_EQ(fromPipe.codec, c.codec);
    EXPECT_EQ(fromPipe.width, fromFile.width);
    EXPECT_EQ(fromPipe.height, fromFile.height);
    EXPECT_EQ(fromPipe.aspect.num * fromFile.aspect.den, fromFile.aspect.num * fromPipe.aspect.den);
    ASSERT_EQ(fromPipe.rgb.size(), fromFile.rgb.size());
    for (size_t j = 0; j < fromPipe.rgb.size(); ++j)
        EXPECT_GE(Psnr(fromPipe.rgb[j], fromFile.rgb[j]), c.codec == std::string("ffv1") ? INFINITY : 30.0)
            << "frame " << j;
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderVideoPiped,
                         ::testing::Values(PipedCase{{}, "show.mkv", "ffv1"},
                                           PipedCase{{"--video-format", "mkv"}, "show.mkv", "ffv1"},
                                           PipedCase{{"--video-format", "mp4"}, "show.mp4", "h264"},
                                           PipedCase{{"--video-format=webm"}, "show.webm", "vp9"}),
                         [](const ::testing::TestParamInfo<PipedCase>& info) { return std::to_string(info.index); });

// A name whose extension picks no video is a bad argument: exit 2, the
// reason and the pointer to --help, and nothing written.
class RenderVideoNames : public RenderVideo, public ::testing::WithParamInterface<const char*> {};

TEST_P(RenderVideoNames, AreBadArguments) {
    const std::string path = directory + "/" + GetParam();
    const ChildResult r = Render({"--ticks", "0*3", "--video", path, "--raw", directory + "/f.raw"}, {});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err,
                                 std::regex("quavers-render: --video '" + path +
                                            "': a video's name ends in \\.mkv, \\.mp4 or \\.webm\nTry "
                                            "'quavers-render --help' for more information\\.\n")))
        << r.err;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "child_stdout" || name == "child_stderr") << name << " left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RenderVideoNames, ::testing::Values("show.avi", "show.MP4", "mkv"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::to_string(info.index); });

}  // namespace
