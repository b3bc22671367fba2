// quavers-icons DIR: the program's icons (tools/icon_art.h) as PNG files:
//   DIR/quavers-original.png  the note as the show draws it: 256 colours,
//                             the 320 x 200 mode's tall pixels widened to
//                             square ones by whole columns (5 of 6 rows)
//   DIR/SIZExSIZE/quavers.png for each hicolor size: the note averaged
//                             down to SIZE x SIZE, black made transparent
//   DIR/window_icon.inc       the 64 x 64 one as RGBA bytes in C++ (a list of
//                             numbers), which the program's window carries
// Build step only; not installed as a program.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "media/picture_files.h"
#include "tools/icon_art.h"

namespace {

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

// The bytes as a C++ initialiser list, 16 a line; written beside the name
// and renamed over it when complete.
bool WriteInclude(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string part = path + ".part";
    FILE* file = fopen(part.c_str(), "w");
    if (!file) return false;
    fprintf(file, "// the window's icon, 64 x 64 RGBA, drawn by quavers-icons\n");
    for (size_t i = 0; i < bytes.size(); ++i) fprintf(file, "%u,%s", bytes[i], i % 16 == 15 ? "\n" : "");
    const bool written = !ferror(file);
    if (fclose(file) != 0 || !written || rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: quavers-icons DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    icons::Art art;
    std::string error;
    if (!icons::Draw(art, error)) {
        fprintf(stderr, "quavers-icons: %s\n", error.c_str());
        return 1;
    }
    if (!MakeFolder(dir)) {
        fprintf(stderr, "quavers-icons: cannot make %s\n", dir.c_str());
        return 1;
    }
    if (!pictures::WriteIndexedPng(dir + "/quavers-original.png", art.square.data(), art.side, art.side, art.palette,
                                   false, error)) {
        fprintf(stderr, "quavers-icons: %s\n", error.c_str());
        return 1;
    }
    for (int size : icons::Sizes) {
        const std::vector<uint8_t> rgba = icons::Rgba(art, size);
        const std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size);
        if (!MakeFolder(folder) || !pictures::WriteRgbaPng(folder + "/quavers.png", rgba.data(), size, size, error)) {
            fprintf(stderr, "quavers-icons: cannot write %s: %s\n", folder.c_str(), error.c_str());
            return 1;
        }
        if (size == 64 && !WriteInclude(dir + "/window_icon.inc", rgba)) {
            fprintf(stderr, "quavers-icons: cannot write %s/window_icon.inc\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
