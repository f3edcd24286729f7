#include "sys/fonts.h"

#include <windows.h>

#include <cerrno>

#include "base/files.h"
#include "base/paths.h"
#include "sys_windows/fonts_reg.h"
#include "sys_windows/folders.h"
#include "sys_windows/listing.h"
#include "sys_windows/wide.h"

namespace tolvi {

std::array<std::string, 2> fontDirs(const Machine& m) {
  return {joinPath(localAppData(m.home), "Microsoft/Windows/Fonts"), m.systemFonts};
}

namespace {

// Windows loads a user's font only through a value naming its file: full
// path for the user's, the bare name for the machine's.
bool registered(const syswin::Registry& r, const std::string& path) {
  std::string bare = baseName(path);
  for (const auto& name : r.names(syswin::kFontsKey)) {
    auto data = r.read(syswin::Hive::user, syswin::kFontsKey, name);
    if (data && (syswin::samePath(*data, path) || syswin::samePath(*data, bare))) return true;
  }
  return false;
}

}  // namespace

bool fontPresent(const Machine& m, std::string_view file, std::string* link) {
  std::string want = fontKey(file);
  auto dirs = fontDirs(m);
  for (size_t i = 0; i < dirs.size(); i++) {
    // The user's folder lies below home, where no junction or link is
    // followed; the machine's is only read.
    bool own = i == 0;
    if (dirs[i].empty()) continue;
    if (own) {
      if (auto err = checkNoLinks(dirs[i], m.home)) {
        if (link && link->empty()) *link = err->link;
        continue;
      }
    }
    bool found = false;
    syswin::listDir(dirs[i], [&](const std::string& name, DWORD attrs) {
      if (fontKey(name) != want) return true;
      if (own && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (link && link->empty()) *link = joinPath(dirs[i], name);
        return true;
      }
      // The user's file without its value (a stopped install) is not installed.
      if (own && !registered(syswin::systemRegistry(), joinPath(dirs[i], name))) return true;
      found = true;
      return false;
    });
    if (found) return true;
  }
  return false;
}

namespace syswin {

std::string fontValueName(std::string_view file) {
  std::string key = fontKey(file);
  if (key == "scheherazadenew-regular") return "Scheherazade New Regular (TrueType)";
  if (key == "scheherazadenew-bold") return "Scheherazade New Bold (TrueType)";
  std::string stem(file.substr(0, file.find_last_of('.')));
  return stem + " (TrueType)";
}

Status installFontWith(const Registry& r, const Machine& m, std::string_view file, std::string_view data) {
  std::string path = joinPath(fontDirs(m)[0], file);
  // A file already there is the user's (or Windows'): never replaced. Our
  // own bytes there without their value are a stopped install's: registered.
  if (attributesOf(path) != INVALID_FILE_ATTRIBUTES) {
    auto have = readFileBelow(path, m.home, data.size());
    if (!have || *have != data) return sysError("install", path, EEXIST);
  } else if (auto err = writeFileSafe(path, data, 0644, m.home)) {
    return err;
  }
  if (auto err = r.write(kFontsKey, fontValueName(file), backslashed(path))) return err;
  // Usable at once by programs already running; a failure here only means
  // it waits for the next sign-in.
  std::wstring wide = sysPath(path);
  if (AddFontResourceW(wide.c_str()) > 0) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  return std::nullopt;
}

}  // namespace syswin

Status installFont(const Machine& m, std::string_view file, std::string_view data) {
  return syswin::installFontWith(syswin::systemRegistry(), m, file, data);
}

}  // namespace tolvi
