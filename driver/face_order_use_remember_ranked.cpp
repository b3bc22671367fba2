// The face order of builds that choose remember_ranked (driver/face_order_ranked.cpp).
#include "driver/driver.h"

void SortNoteFaces(DepthRecord* records, uint16_t turn) { FaceOrderRememberRanked(records, turn); }
