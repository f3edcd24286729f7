#include "sys/host.h"

#include <windows.h>

#include <map>
#include <memory>

#include "base/ascii.h"
#include "base/paths.h"
#include "sys/langtags.h"
#include "sys/opener.h"
#include "sys/trash.h"
#include "sys/word.h"
#include "sys_windows/folders.h"
#include "sys_windows/wide.h"

namespace tolvi {
namespace {

// Windows' variable names are the same in any letter case.
struct NoCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return lowerAscii(a) < lowerAscii(b); }
};
using Vars = std::map<std::string, std::string, NoCase>;

// The process's own block, in UTF-16: main's envp is in the ANSI code page.
std::shared_ptr<Vars> environment() {
  auto vars = std::make_shared<Vars>();
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return vars;
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
    std::string kv = syswin::narrow(e);
    // Names such as "=C:" (a drive's folder) begin with "=".
    size_t eq = kv.find('=', 1);
    if (eq == std::string::npos) continue;
    vars->emplace(kv.substr(0, eq), kv.substr(eq + 1));
  }
  FreeEnvironmentStringsW(block);
  return vars;
}

Status unsupportedExchange(const std::string& a, const std::string& b) {
  Error e{"exchange " + a + " " + b + ": not supported", ErrKind::unsupported};
  e.errnum = ENOSYS;
  return e;
}

Status plainRename(const std::string& from, const std::string& to) {
  if (MoveFileExW(syswin::sysPath(from).c_str(), syswin::sysPath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::nullopt;
  return sysError("rename", from + " " + to, syswin::errnoOf(GetLastError()));
}

// Paths inside the program use '/', which the path helpers split on; the
// system's edge turns them back.
std::string slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

Machine hostMachine(const char* const*) {
  auto vars = environment();
  Machine m;
  m.env = [vars](std::string_view name) {
    auto it = vars->find(name);
    return it == vars->end() ? std::string() : it->second;
  };
  // The profile holds %LOCALAPPDATA% and, by default, %TEMP%: one root for
  // every path of ours and its link checks.
  m.home = slashed(m.getenv("USERPROFILE"));
  while (m.home.size() > 3 && m.home.back() == '/') m.home.pop_back();
  if (m.home.empty()) m.home = ".";
  // The repair's backups go to %TEMP% when it lies inside home, else to its
  // default place there.
  std::string temp = slashed(m.getenv("TEMP"));
  auto rel = relPath(m.home, temp);
  bool inside = !temp.empty() && rel && *rel != "." && *rel != ".." && !rel->starts_with("../");
  m.backups = inside ? temp : trashPath(m.home);
  m.shownRoots = {{localAppData(m.home), "%LOCALAPPDATA%"}, {m.home, "%USERPROFILE%"}};
  if (inside) m.shownRoots.insert(m.shownRoots.begin(), {temp, "%TEMP%"});
  m.shownSep = '\\';
  m.now = clockFrom(m.getenv("TOLVI_NOW"));
  std::string proc = m.getenv("TOLVI_WORD_PROC");
  if (proc.empty()) proc = kWordProcess;
  m.wordRunning = [proc] { return processRunning(proc); };
  m.open = startOpen;
  std::string lang = m.getenv("LANG");
  m.langTags = [lang] { return systemLangTags(lang); };
  std::string windir = m.getenv("WINDIR");
  m.systemFonts = joinPath(slashed(windir.empty() ? "C:/Windows" : windir), "Fonts");
  m.applications = "";
  m.exchange = unsupportedExchange;
  m.rename = plainRename;
  return m;
}

}  // namespace tolvi
