// A note's faces in drawing order, sorted every time: no memory kept
// between frames, the whole sort in every frame (the build-time tools,
// which draw a frame or two).
#include "driver/driver.h"
#include "scene/note_mesh.h"

void FaceOrderSort(DepthRecord* records, uint16_t) { SortDepthRecords(records[0], NoteFaceCount); }
