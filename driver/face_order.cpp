// A note's faces in drawing order, sorted every time: the DOS build, where
// memory is short and the sort is what the frame has always cost.
#include "driver/driver.h"
#include "scene/note_mesh.h"

void SortNoteFaces(DepthRecord* records, uint16_t) { SortDepthRecords(records[0], NoteFaceCount); }
