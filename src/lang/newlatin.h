// Latin Uzbek into the new Latin alphabet: sh, ch, oʻ, gʻ become ş, ç, ö, ğ.
// Addresses, paths, file names, placeholders and foreign words stay as written.
#pragma once

#include <string>
#include <string_view>

namespace tolvi {

std::string toNewLatin(std::string_view text);
// The letter rules alone, for one word.
std::string newWord(std::string_view word);

}  // namespace tolvi
