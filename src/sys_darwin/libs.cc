#include "sys_darwin/libs.h"

#include <locale.h>
#ifdef __APPLE__
#include <xlocale.h>
#endif

namespace tolvi {

std::span<const char* const> libarchiveNames() {
#ifdef __APPLE__
  static const char* const names[] = {"/usr/lib/libarchive.2.dylib", "libarchive.2.dylib"};
#else
  static const char* const names[] = {"libarchive.so.13"};
#endif
  return names;
}

std::span<const char* const> libcurlNames() {
#ifdef __APPLE__
  static const char* const names[] = {"/usr/lib/libcurl.4.dylib", "libcurl.4.dylib"};
#else
  static const char* const names[] = {"libcurl.so.4", "libcurl-gnutls.so.4"};
#endif
  return names;
}

// In the C locale any non-ASCII name fails; a UTF-8 locale for this thread
// alone keeps names as stored.
Utf8Scope::Utf8Scope() {
  static locale_t utf8 = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "UTF-8", "en_US.UTF-8"})
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t(0))) return l;
    return locale_t(0);
  }();
  if (utf8) old_ = uselocale(utf8);
}

Utf8Scope::~Utf8Scope() {
  if (old_) uselocale(static_cast<locale_t>(old_));
}

}  // namespace tolvi
