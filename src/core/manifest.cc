#include "core/manifest.h"

#include <climits>
#include <expat.h>

#include "base/utf8.h"
#include "lang/format.h"

namespace tolvi {
namespace {

// Between a namespace and a local name in the reader's element names; no XML
// text can hold it.
constexpr char kNsSep = '\x01';

struct Reader {
  XML_Parser parser;
  int depth = 0;          // elements open, the root is 1
  std::string rootSpace;
  std::string rootLocal;
  std::string* capture = nullptr;  // the Id or Version child being read
  std::string id, version;
  std::string refused;    // why the document was stopped
};

void splitName(const XML_Char* name, std::string& space, std::string& local) {
  std::string_view n(name);
  size_t sep = n.find(kNsSep);
  space = sep == std::string_view::npos ? "" : std::string(n.substr(0, sep));
  local = std::string(sep == std::string_view::npos ? n : n.substr(sep + 1));
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**) {
  auto* r = static_cast<Reader*>(user);
  r->depth++;
  std::string space, local;
  splitName(name, space, local);
  if (r->depth == 1) {
    r->rootSpace = space;
    r->rootLocal = local;
    if (local != "OfficeApp") {
      r->refused = "expected element type <OfficeApp> but have <" + local + ">";
      XML_StopParser(r->parser, XML_FALSE);
    }
  } else if (r->depth == 2) {
    // A repeated child replaces the earlier one.
    if (local == "Id") r->capture = &r->id;
    else if (local == "Version") r->capture = &r->version;
    else r->capture = nullptr;
    if (r->capture) r->capture->clear();
  }
}

void XMLCALL onEnd(void* user, const XML_Char*) {
  auto* r = static_cast<Reader*>(user);
  if (r->depth == 2) r->capture = nullptr;
  r->depth--;
}

void XMLCALL onText(void* user, const XML_Char* s, int len) {
  auto* r = static_cast<Reader*>(user);
  // Only the child's own text: text inside its sub-elements is not its value.
  if (r->capture && r->depth == 2) r->capture->append(s, static_cast<size_t>(len));
}

void XMLCALL onEntityDecl(void* user, const XML_Char* name, int, const XML_Char*, int,
                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  auto* r = static_cast<Reader*>(user);
  r->refused = std::string("entity declaration ") + name + " not allowed";
  XML_StopParser(r->parser, XML_FALSE);
}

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
  r.parser = XML_ParserCreateNS(nullptr, kNsSep);
  if (!r.parser) return Error{"cannot make an XML reader"};
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, onStart, onEnd);
  XML_SetCharacterDataHandler(r.parser, onText);
  XML_SetEntityDeclHandler(r.parser, onEntityDecl);
  XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_Status st = XML_Parse(r.parser, data.data(), static_cast<int>(data.size()), XML_TRUE);
  std::string err;
  if (!r.refused.empty()) {
    err = r.refused;
  } else if (st != XML_STATUS_OK) {
    err = format("XML syntax error on line %d: %s",
                 {static_cast<long long>(XML_GetCurrentLineNumber(r.parser)),
                  std::string(XML_ErrorString(XML_GetErrorCode(r.parser)))});
  }
  XML_ParserFree(r.parser);
  if (!err.empty()) return Error{err, ErrKind::badPackage};

  Manifest m{r.rootSpace, trim(r.id), trim(r.version)};
  if (!isGuid(m.id)) return Error{format("Id %q", {m.id}), ErrKind::badPackage};
  return m;
}

}  // namespace tolvi
