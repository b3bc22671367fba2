// An animated GIF played as a viewer composes it: giflib decodes, each
// image is drawn over the canvas (transparent pixels leave it), and the
// canvas after each image is kept with the image's delay.
#pragma once

#include <gif_lib.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace quavers_test {

// The GIF's pictures as a viewer composes them, with their delays.
struct GifPlay {
    std::vector<std::vector<uint8_t>> canvases;  // width x height x RGB after each image
    std::vector<int> delays;                     // hundredths of a second
    std::string error;
};

inline GifPlay PlayGif(const std::string& path, int width = 320, int height = 200) {
    GifPlay play;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        play.error = GifErrorString(error);
        return play;
    }
    if (DGifSlurp(gif) != GIF_OK || gif->SWidth != width || gif->SHeight != height) {
        play.error = "not a " + std::to_string(width) + " x " + std::to_string(height) + " GIF";
        DGifCloseFile(gif, &error);
        return play;
    }
    std::vector<uint8_t> canvas(static_cast<size_t>(width) * height * 3, 0);
    for (int n = 0; n < gif->ImageCount && play.error.empty(); ++n) {
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, n, &gcb) != GIF_OK) {
            play.error = "image " + std::to_string(n) + " has no delay";
            break;
        }
        const SavedImage& image = gif->SavedImages[n];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        if (!map || d.Interlace || d.Left < 0 || d.Top < 0 || d.Left + d.Width > width || d.Top + d.Height > height) {
            play.error = "image " + std::to_string(n) + " is malformed";
            break;
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == gcb.TransparentColor) continue;
                uint8_t* c = &canvas[((d.Top + y) * width + d.Left + x) * 3];
                c[0] = map->Colors[index].Red;
                c[1] = map->Colors[index].Green;
                c[2] = map->Colors[index].Blue;
            }
        play.canvases.push_back(canvas);
        play.delays.push_back(gcb.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return play;
}

}  // namespace quavers_test
