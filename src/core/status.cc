/*
 * Gathers the facts about the installation and turns them into the lines of the report. status()
 * fills a StatusInfo from the machine it is given, and statusLines() words that struct without
 * probing again, so the two can be called and tested apart.
 */
#include "core/status.h"

#include "base/build_info.h"
#include "base/files.h"
#include "core/font_files.h"
#include "core/manifest.h"
#include "lang/messages.h"
#include "sys/fonts.h"
#include "sys/word.h"

namespace tolvi {

StatusInfo status(const Machine& m) {
  StatusInfo info;
  info.path = addinPath(m.home);
  info.wordFound = wordInstalled(m);
  // The probe may be an empty function, which counts as not running; calling it unchecked would
  // throw.
  info.wordRunning = m.wordRunning && m.wordRunning();
  // Missing, unreadable, unacceptable and behind a link all mean the same
  // here: not installed.
  if (auto data = readFileBelow(info.path, m.home)) {
    // A readable manifest is not enough: its Id must also be registered on this machine.
    if (auto parsed = parseManifest(*data); parsed && addinRegistered(m, parsed->id)) {
      info.installed = true;
      info.version = parsed->version;
    }
  } else {
    info.addinLink = data.error().link;
  }
  info.fontOK = true;
  for (std::string_view file : fonts) {
    // No early exit, so the later fonts are still probed after one is missing.
    if (!fontPresent(m, file, &info.fontLink)) info.fontOK = false;
  }
  return info;
}

std::vector<std::string> statusLines(const Setup& s, const StatusInfo& info) {
  std::string host = s.site;
  // Case-sensitive, and just for https: an http address keeps its scheme, so the reader sees it.
  if (host.starts_with("https://")) host.erase(0, 8);
  std::string mode = s.payload ? T("modeOffline") : T("modeOnline", {host});
  std::vector<std::string> lines{T("title"), T("setupVer", {kVersion, mode})};
  lines.push_back(info.installed ? T("stInstalled", {info.version}) : T("stNotInst"));
  if (!info.addinLink.empty()) lines.push_back(linkText(info.addinLink, s.machine));
  lines.push_back(info.fontOK ? T("stFontOK") : T("stFontNo"));
  if (!info.fontOK && !info.fontLink.empty()) lines.push_back(linkText(info.fontLink, s.machine));
  if (!info.wordFound) lines.push_back(T("noWord"));
  if (info.wordRunning) lines.push_back(T("wordOpen"));
  return lines;
}

}  // namespace tolvi
