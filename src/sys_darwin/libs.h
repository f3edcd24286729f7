// Where the system's own copies of the C libraries loaded at run time lie,
// and the locale those libraries need for UTF-8 names.
#pragma once

#include <span>

namespace tolvi {

// Names to try in order for libarchive and for libcurl: the copies every Mac
// carries in /usr/lib, the distribution's elsewhere; none on Windows, where
// the system's own HTTP and archive code is linked.
std::span<const char* const> libarchiveNames();
std::span<const char* const> libcurlNames();

// A UTF-8 character locale for the calling thread for the length of a scope
// (libarchive turns names into the current locale's characters); nothing
// changes where the system has none.
class Utf8Scope {
 public:
  Utf8Scope();
  ~Utf8Scope();
  Utf8Scope(const Utf8Scope&) = delete;
  Utf8Scope& operator=(const Utf8Scope&) = delete;

 private:
  void* old_ = nullptr;  // the thread's locale before, to put back
};

}  // namespace tolvi
