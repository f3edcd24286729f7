// Names from the disk as one may show them: a file name can hold any byte but
// "/" and NUL, and a line feed or an escape sequence in it must not forge
// lines or colours in a listing.
#pragma once

#include <string>
#include <string_view>

namespace tolvi {

// text with every control character shown: "\n", "\r", "\t", "\x1b" and the
// other C0 bytes and DEL as "\xHH". Everything else, UTF-8 included, is kept.
std::string visible(std::string_view text);

}  // namespace tolvi
