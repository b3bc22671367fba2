// "WxH", as both programs read a size: two whole numbers (digits only)
// joined by a lower-case x, nothing before or after.
#pragma once

namespace command_line {

// The two numbers of text, each at most most; false when text is not of
// that form or a number is larger (width and height unchanged then).
bool ParseWxH(const char* text, long most, long& width, long& height);

}  // namespace command_line
