// quavers-ico FILE: the program's icon (tools/icon_art.h) as a Windows
// .ico, one 32-bit image with alpha per size, for the Windows program's
// resources and its Start-menu entry. Build step only; a program of the
// machine that builds (also when it builds for Windows), needing nothing
// beyond the engine.
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/icon_art.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One image of an .ico: a BITMAPINFOHEADER of twice the height, the BGRA
// rows bottom-up, then the 1-bit mask (1: transparent), rows padded to 32
// bits.
std::vector<uint8_t> IconImage(const std::vector<uint8_t>& rgba, int size) {
    std::vector<uint8_t> out;
    const uint32_t maskRow = static_cast<uint32_t>((size + 31) / 32 * 4);
    const uint32_t s = static_cast<uint32_t>(size);
    Put32(out, 40);
    Put32(out, s);
    Put32(out, 2 * s);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, 0);   // BI_RGB
    Put32(out, s * s * 4 + maskRow * s);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRow, 0);
        for (int x = 0; x < size; ++x)
            if (rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] == 0)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: quavers-ico FILE\n");
        return 2;
    }
    icons::Art art;
    std::string error;
    if (!icons::Draw(art, error)) {
        fprintf(stderr, "quavers-ico: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::vector<uint8_t>> images;
    for (int size : icons::Sizes) images.push_back(IconImage(icons::Rgba(art, size), size));
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);  // an icon
    Put16(file, static_cast<uint32_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = icons::Sizes[i];
        file.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
        file.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
        file.push_back(0);  // no palette
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::vector<uint8_t>& image : images) file.insert(file.end(), image.begin(), image.end());
    FILE* out = fopen(argv[1], "wb");
    if (!out || fwrite(file.data(), 1, file.size(), out) != file.size() || fclose(out) != 0) {
        fprintf(stderr, "quavers-ico: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
