/*
 * KeyBytes defers wholly to the shared set 1 table's lookup.
 */
#include "platform/web/scan_codes.h"

#include "platform/common/set1_keys.h"

namespace web {

size_t KeyBytes(const char* code, bool pressed, uint8_t out[2]) { return set1::BytesForCode(code, pressed, out); }

}  // namespace web
