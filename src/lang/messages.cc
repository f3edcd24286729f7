#include "lang/messages.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "base/ascii.h"
#include "base/paths.h"
#include "lang/messages_table.h"
#include "lang/newlatin.h"

namespace tolvi {

namespace {

// The script: neither flag is Cyrillic, scriptLatin alone is Latin, both are
// new Latin. Written under langMu, read by any thread without it.
std::atomic<bool> scriptLatin{false};
std::atomic<bool> scriptNewLatin{false};
// The script is to come from the system's tags, not asked for yet.
std::atomic<bool> systemPending{false};
std::mutex langMu;
// Where the pending choice asks for the tags; written and read under langMu.
std::function<std::vector<std::string>()> langTags;

// Asks the system once, on the first lookup after setLang left the choice to it.
void settleScript() {
  if (!systemPending.load()) return;
  std::lock_guard lock(langMu);
  if (!systemPending.load()) return;
  scriptLatin = latinOf(langTags ? langTags() : std::vector<std::string>{});
  systemPending = false;
}

const std::unordered_map<std::string_view, const MessageRow*>& table() {
  static const auto* m = [] {
    auto* t = new std::unordered_map<std::string_view, const MessageRow*>;
    for (size_t i = 0; i < kMessageCount; i++) t->emplace(kMessages[i].key, &kMessages[i]);
    // This system's own words replace the shared ones; a key the shared table
    // lacks stays unknown, as everywhere else.
    for (const MessageRow& r : platformTexts()) {
      auto it = t->find(r.key);
      if (it != t->end()) it->second = &r;
    }
    return t;
  }();
  return *m;
}

// A text asked for without arguments is no template: only its own per cent
// signs, written %%, are read.
std::string unescapePercent(std::string text) {
  for (size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 1)) text.erase(at, 1);
  return text;
}

}  // namespace

std::string T(std::string_view key, std::initializer_list<Arg> args) {
  auto it = table().find(key);
  if (it == table().end()) return std::string(key);
  return rowText(*it->second, std::span<const Arg>(args.begin(), args.size()));
}

std::string rowText(const MessageRow& row, std::span<const Arg> args) {
  settleScript();
  std::string text = row.cyrillic;
  if (scriptLatin.load()) {
    text = row.latin;
    if (scriptNewLatin.load()) text = toNewLatin(text);
  }
  if (args.empty()) return unescapePercent(text);
  return format(text, args);
}

void setLang(std::string_view value, const Machine& m) {
  std::string v(value);
  if (v.empty()) v = m.getenv("TOLVI_LANG");
  std::lock_guard lock(langMu);
  if (v.empty()) {
    langTags = m.langTags;
    // Cyrillic until the first lookup settles it: the new Latin script is
    // never chosen from the system.
    scriptNewLatin = false;
    scriptLatin = false;
    systemPending = true;
    return;
  }
  systemPending = false;
  std::replace(v.begin(), v.end(), '-', '_');
  v = lowerAscii(v);
  bool newLatin = v.find("new") != std::string::npos;
  // The Latin flag goes first so that a reader never sees new Latin alone.
  scriptLatin = newLatin || v.find("lat") != std::string::npos || v == "uzl";
  scriptNewLatin = newLatin;
}

std::string scriptCode() {
  settleScript();
  if (scriptNewLatin.load()) return "uz_new";
  if (scriptLatin.load()) return "uz_latn";
  return "uz";
}

bool latinOf(const std::vector<std::string>& tags) {
  for (std::string t : tags) {
    std::replace(t.begin(), t.end(), '_', '-');
    t = lowerAscii(t);
    if (t == "uz" || t.rfind("uz-", 0) == 0) return t.find("latn") != std::string::npos;
  }
  return false;
}

std::string linkText(const std::string& link, const Machine& m) {
  return T("cleanLink", {tildePath(link, m)});
}

std::string reasonOf(const Error& e, const Machine& m) {
  return e.link.empty() ? e.text : linkText(e.link, m);
}

}  // namespace tolvi
