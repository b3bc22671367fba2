// The face order of builds that choose sort (driver/face_order.cpp).
#include "driver/driver.h"

void SortNoteFaces(DepthRecord* records, uint16_t turn) { FaceOrderSort(records, turn); }
