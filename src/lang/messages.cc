#include "lang/messages.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "lang/messages_table.h"
#include "lang/newlatin.h"
#include "sys_darwin/langtags.h"

namespace tolvi {

std::atomic<bool> scriptLatin{false};
std::atomic<bool> scriptNewLatin{false};

namespace {

const std::unordered_map<std::string_view, const MessageRow*>& table() {
  static const auto* m = [] {
    auto* t = new std::unordered_map<std::string_view, const MessageRow*>;
    for (size_t i = 0; i < kMessageCount; i++) t->emplace(kMessages[i].key, &kMessages[i]);
    return t;
  }();
  return *m;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string T(std::string_view key, std::initializer_list<Arg> args) {
  auto it = table().find(key);
  if (it == table().end()) return std::string(key);
  std::string text = it->second->cyrillic;
  if (scriptLatin.load()) {
    text = it->second->latin;
    if (scriptNewLatin.load()) text = toNewLatin(text);
  }
  if (args.size() == 0) return text;
  return format(text, args);
}

void setLang(std::string_view value) {
  std::string v(value);
  if (v.empty()) {
    const char* env = std::getenv("TOLVI_LANG");
    if (env) v = env;
  }
  if (v.empty()) {
    scriptNewLatin = false;
    scriptLatin = latinOf(systemLangTags());
    return;
  }
  std::replace(v.begin(), v.end(), '-', '_');
  v = lower(v);
  bool newLatin = v.find("new") != std::string::npos;
  // The Latin flag goes first so that a reader never sees new Latin alone.
  scriptLatin = newLatin || v.find("lat") != std::string::npos || v == "uzl";
  scriptNewLatin = newLatin;
}

std::string scriptCode() {
  if (scriptNewLatin.load()) return "uz_new";
  if (scriptLatin.load()) return "uz_latn";
  return "uz";
}

bool latinOf(const std::vector<std::string>& tags) {
  for (std::string t : tags) {
    std::replace(t.begin(), t.end(), '_', '-');
    t = lower(t);
    if (t == "uz" || t.rfind("uz-", 0) == 0) return t.find("latn") != std::string::npos;
  }
  return false;
}

}  // namespace tolvi
