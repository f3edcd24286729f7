// Every text the installer prints, looked up by key in the chosen script.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lang/format.h"

namespace tolvi {

// The script: neither flag is Cyrillic ("uz"), scriptLatin alone is Latin
// ("uz_latn"), both are new Latin ("uz_new"). Any thread may read them.
extern std::atomic<bool> scriptLatin;
extern std::atomic<bool> scriptNewLatin;

// The text of key in the current script, formatted with args when there are
// any; an unknown key comes back as itself.
std::string T(std::string_view key, std::initializer_list<Arg> args = {});

// Sets the script from a code or free text; empty falls back to TOLVI_LANG,
// then to the system's preferred languages.
void setLang(std::string_view value);
// "uz", "uz_latn" or "uz_new".
std::string scriptCode();
// True when the first Uzbek tag asks for the Latin script.
bool latinOf(const std::vector<std::string>& tags);

}  // namespace tolvi
