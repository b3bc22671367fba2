// quavers: the show, in a window when a display is available, else in the
// terminal it was started from. It takes no arguments.
#include "platform/native/host.h"

int main() { return native::Main(native::Options{}); }
