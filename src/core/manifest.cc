#include "core/manifest.h"

#include <climits>

#include "base/utf8.h"
#include "base/xml.h"
#include "lang/format.h"

namespace tolvi {
namespace {

struct Reader : XmlHandler {
  int depth = 0;          // elements open, the root is 1
  std::string rootSpace;
  std::string* capture = nullptr;  // the Id or Version child being read
  std::string id, version;

  std::string start(XmlName name, std::span<const XmlAttr>) override {
    depth++;
    if (depth == 1) {
      rootSpace = name.space;
      if (name.local != "OfficeApp")
        return "expected element type <OfficeApp> but have <" + std::string(name.local) + ">";
    } else if (depth == 2) {
      // A repeated child replaces the earlier one.
      if (name.local == "Id") capture = &id;
      else if (name.local == "Version") capture = &version;
      else capture = nullptr;
      if (capture) capture->clear();
    }
    return {};
  }
  std::string end(XmlName) override {
    if (depth == 2) capture = nullptr;
    depth--;
    return {};
  }
  std::string text(std::string_view chars) override {
    // Only the child's own text: text inside its sub-elements is not its value.
    if (capture && depth == 2) capture->append(chars);
    return {};
  }
};

// Unicode white space, as a text editor shows it: ASCII blanks, NEL, NBSP and
// the space separators.
bool isSpace(long r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string trim(std::string_view s) {
  while (!s.empty()) {
    auto [r, n] = decodeRune(s);
    if (!isSpace(r)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    auto [r, n] = decodeLastRune(s);
    if (!isSpace(r)) break;
    s.remove_suffix(n);
  }
  return std::string(s);
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool isGuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); i++) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !isHex(s[i])) return false;
  }
  return true;
}

Result<Manifest> parseManifest(std::string_view data) {
  if (data.size() > INT_MAX) return Error{"manifest too large", ErrKind::tooLarge};
  Reader r;
  if (auto err = readXml(data, r)) {
    if (err->stopped) return Error{err->text, ErrKind::badPackage};
    return Error{format("XML syntax error on line %d, column %d: %s",
                        {err->line, err->column, err->text}),
                 ErrKind::badPackage};
  }

  Manifest m{r.rootSpace, trim(r.id), trim(r.version)};
  if (!isGuid(m.id)) return Error{format("Id %q", {m.id}), ErrKind::badPackage};
  return m;
}

}  // namespace tolvi
