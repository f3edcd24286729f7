// Every text the installer prints, looked up by key in the chosen script.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/machine.h"
#include "base/result.h"
#include "lang/format.h"

namespace tolvi {

// The text of key in the current script and for this system, formatted with
// args when there are any (without them only %% is read, as %); an unknown
// key comes back as itself.
std::string T(std::string_view key, std::initializer_list<Arg> args = {});

// Sets the script from a code or free text; empty falls back to m's
// TOLVI_LANG, then to m's preferred languages, which are asked at most once
// per such choice, on the first text looked up (a run that prints no text
// starts no process). Any thread may call it.
void setLang(std::string_view value, const Machine& m = Machine{});
// The current script: "uz" (Cyrillic), "uz_latn" (Latin) or "uz_new" (new
// Latin). Any thread may call it.
std::string scriptCode();
// True when the first Uzbek tag asks for the Latin script.
bool latinOf(const std::vector<std::string>& tags);

// The line that names a symbolic link left alone (shown from home as "~/…").
std::string linkText(const std::string& link, const Machine& m);
// e's text for the user: linkText when a link stopped the operation.
std::string reasonOf(const Error& e, const Machine& m);

}  // namespace tolvi
