/*
 * Decides from strings alone whether a package's entry names and manifest are acceptable.
 * decodeManifest scans the nesting before it lets the JSON parser run. NameClashes keeps state
 * between calls, so one object has to see all the names that are to be compared.
 */
#include "components/package_check.h"

#include <climits>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "components/package_limits.h"

namespace tolvi {

// Looks for .. only at the front, which relies on the name being normalised: a/../../x returns
// false here.
bool escapes(const std::string& name) {
  return name == ".." || name.starts_with("../") || name.starts_with("/") ||
         name.find_first_of("\\:") != std::string::npos;
}

bool nestedTooDeep(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (inString) {
      // Steps over the escaped character, so \" does not end the string.
      if (c == '\\') i++;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // depth is unsigned and would wrap round on a stray ] without the guard.
      depth--;
    }
  }
  return false;
}

std::optional<ExtManifest> decodeManifest(const std::string& text) {
  if (nestedTooDeep(text, pkglimits::kMaxJsonDepth)) return std::nullopt;
  try {
    auto j = nlohmann::json::parse(text);
    ExtManifest m;
    if (j.is_null()) return m;
    if (!j.is_object()) return std::nullopt;
    auto field = [&](const char* key) -> const nlohmann::json* {
      auto it = j.find(key);
      return it == j.end() || it->is_null() ? nullptr : &*it;
    };
    if (auto* v = field("name")) {
      if (!v->is_string()) return std::nullopt;
      m.name = v->get<std::string>();
    }
    if (auto* v = field("version")) {
      if (!v->is_string()) return std::nullopt;
      m.version = v->get<std::string>();
    }
    if (auto* v = field("manifest_version")) {
      // Tested before the conversion, which would turn 18446744073709551615 into -1; the integer
      // test below accepts unsigned values too.
      if (v->is_number_unsigned() && v->get<unsigned long long>() > LLONG_MAX) return std::nullopt;
      if (!v->is_number_integer()) return std::nullopt;
      m.manifestVersion = v->get<long long>();
    }
    return m;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string nameTooBig(const std::string& stored, const std::string& normalised) {
  if (stored.size() > pkglimits::kMaxNameBytes) return "name too long";
  // A name without / is already one part, so a/b ends at depth 2.
  size_t depth = 1, part = 0;
  for (char c : normalised) {
    if (c == '/') {
      depth++;
      part = 0;
    } else if (++part > pkglimits::kMaxNamePart) {
      return "name part too long";
    }
  }
  if (depth > pkglimits::kMaxDepth) return "name too deep";
  return "";
}

bool NameClashes::add(const std::string& name) {
  bool ascii = true;
  std::string lower, skeleton;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) ascii = false;
    lower += lowerAscii(c);
    if ((c >= '0' && c <= '9') || c == '.' || c == '/' || c == '_' || c == '-') skeleton += c;
  }
  // ab.js and é.js both have the skeleton "." and clash in either order, since each branch looks
  // at the other kind's skeletons.
  bool clash = ascii ? (lowered_.count(lower) || otherSkeletons_.count(skeleton))
                     : skeletons_.count(skeleton) > 0;
  // A clashing name is stored as well and counts against later ones.
  if (ascii) lowered_.insert(lower);
  else otherSkeletons_.insert(skeleton);
  skeletons_.insert(skeleton);
  return !clash;
}

}  // namespace tolvi
