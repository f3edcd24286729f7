// Names from the disk as one may show them: a file name can hold any byte but
// "/" and NUL, and a line feed or an escape sequence in it must not forge
// lines or colours in a listing, nor a stray byte garble the terminal or the
// window.
#pragma once

#include <string>
#include <string_view>

namespace tolvi {

// text with every control character shown: "\n", "\r", "\t", "\x1b" and the
// other C0 bytes and DEL as "\xHH", and so every byte that is no part of a
// valid UTF-8 character. Everything else is kept.
std::string visible(std::string_view text);

}  // namespace tolvi
