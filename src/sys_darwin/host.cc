/*
 * Gathers what the installer needs from a Mac into one Machine: settings taken from the given
 * environment, fixed system folders, and the functions that act on the system. The environment is
 * copied once, and home, clock, Word's process name and LANG are all looked up in that copy.
 */
#include "sys/host.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "base/files.h"
#include "sys/langtags.h"
#include "sys/opener.h"
#include "sys/trash.h"
#include "sys/word.h"

namespace tolvi {
namespace {

// Unlike renameNew, this replaces a file that already lies at to.
Status plainRename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return sysError("rename", from + " " + to, errno);
}

}  // namespace

std::vector<std::string> commandLine(int argc, const char* const* argv) {
  std::vector<std::string> line(argv, argv + argc);
  // Callers can count on a first element, even when argc is 0.
  if (line.empty()) line.emplace_back("tolvimar-setup");
  return line;
}

Machine hostMachine(const char* const* envp) {
  auto vars = std::make_shared<std::map<std::string, std::string, std::less<>>>();
  for (const char* const* e = envp; e && *e; e++) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    // The first of two same-named entries is the one getenv would see.
    vars->emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  Machine m;
  // The lambda shares ownership of the map, so lookups keep working after this function returns.
  // An unset name and an empty value both give "".
  m.env = [vars](std::string_view name) {
    auto it = vars->find(name);
    return it == vars->end() ? std::string() : it->second;
  };
  m.home = m.getenv("HOME");
  // Covers HOME unset as well as HOME set to nothing.
  if (m.home.empty()) m.home = ".";
  m.shownRoots = {{m.home, "~"}};
  m.backups = trashPath(m.home);
  m.now = clockFrom(m.getenv("TOLVI_NOW"));
  std::string proc = m.getenv("TOLVI_WORD_PROC");
  if (proc.empty()) proc = kWordProcess;
  // The name is settled here, but each call looks at the running processes anew.
  m.wordRunning = [proc] { return processRunning(proc); };
  m.open = startOpen;
  std::string lang = m.getenv("LANG");
  m.langTags = [lang] { return systemLangTags(lang); };
  m.systemFonts = "/Library/Fonts";
  m.applications = "/Applications";
  m.exchange = exchangePaths;
  m.rename = plainRename;
  return m;
}

}  // namespace tolvi
