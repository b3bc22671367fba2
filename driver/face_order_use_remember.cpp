// The face order of builds that choose remember (driver/face_order_remembered.cpp).
#include "driver/driver.h"

void SortNoteFaces(DepthRecord* records, uint16_t turn) { FaceOrderRemember(records, turn); }
