#include "sys/langtags.h"

#include <windows.h>

#include "sys_windows/wide.h"

namespace tolvi {

std::vector<std::string> systemLangTags(const std::string& lang) {
  std::vector<std::string> tags;
  ULONG count = 0, chars = 0;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &chars) && chars > 0) {
    std::wstring buf(chars, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buf.data(), &chars)) {
      // A list of names, each ending in NUL, the list in another.
      for (const wchar_t* p = buf.c_str(); *p; p += wcslen(p) + 1) tags.push_back(syswin::narrow(p));
    }
  }
  appendLangTag(tags, lang);
  return tags;
}

}  // namespace tolvi
