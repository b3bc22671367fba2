// Preloaded into quavers-render by the video tests: an FFmpeg without the
// libx264 encoder, as some builds of it are.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

struct AVCodec;

const struct AVCodec* avcodec_find_encoder_by_name(const char* name) {
    typedef const struct AVCodec* (*Find)(const char*);
    static Find real = 0;
    if (strcmp(name, "libx264") == 0) return 0;
    if (!real) real = (Find)dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name");
    return real ? real(name) : 0;
}
