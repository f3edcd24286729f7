/*
 * Parses a whole in-memory document with Expat and passes element starts, ends and text to an
 * XmlHandler. The C callbacks reach the handler through a Reader on readXml's stack, set as
 * Expat's user data. A non-empty string from the handler, or an entity declaration, is kept there
 * as the reason and halts the parser; later element and text callbacks then do nothing. readXml
 * turns that reason, or Expat's own error, into an XmlError with a position.
 */
#include "base/xml.h"

#include <expat.h>

#include <climits>
#include <vector>

namespace tolvi {
namespace {

// Between a namespace and a local name in Expat's names; no XML text can hold it.
constexpr char kNsSep = '\x01';

struct Reader {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  std::string stop;  // the handler's or our own reason to stop
  bool byHandler = false;
};

// "urn:x\x01item" gives "urn:x" and "item"; a name without the separator gets an empty namespace.
XmlName splitName(const XML_Char* name) {
  std::string_view n(name);
  size_t sep = n.find(kNsSep);
  if (sep == std::string_view::npos) return {{}, n};
  return {n.substr(0, sep), n.substr(sep + 1)};
}

void stop(Reader* r, std::string why, bool byHandler) {
  r->stop = std::move(why);
  r->byHandler = byHandler;
  // XML_FALSE makes the stop final, not a pause to resume from.
  XML_StopParser(r->parser, XML_FALSE);
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* r = static_cast<Reader*>(user);
  if (!r->stop.empty()) return;
  std::vector<XmlAttr> attrs;
  // Expat alternates names and values and ends the array with a null name.
  for (int i = 0; atts[i]; i += 2) attrs.push_back({splitName(atts[i]), atts[i + 1]});
  std::string why = r->handler->start(splitName(name), attrs);
  if (!why.empty()) stop(r, std::move(why), true);
}

void XMLCALL onEnd(void* user, const XML_Char* name) {
  auto* r = static_cast<Reader*>(user);
  // Expat still reports the end of an empty element it was stopped in.
  if (!r->stop.empty()) return;
  std::string why = r->handler->end(splitName(name));
  if (!why.empty()) stop(r, std::move(why), true);
}

void XMLCALL onText(void* user, const XML_Char* s, int len) {
  auto* r = static_cast<Reader*>(user);
  if (!r->stop.empty()) return;
  // The text is not null-terminated, and one run may arrive in several calls.
  std::string why = r->handler->text(std::string_view(s, static_cast<size_t>(len)));
  if (!why.empty()) stop(r, std::move(why), true);
}

void XMLCALL onEntityDecl(void* user, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
  auto* r = static_cast<Reader*>(user);
  stop(r, std::string("entity declaration ") + name + " not allowed", false);
}

}  // namespace

std::optional<XmlError> readXml(std::string_view doc, XmlHandler& handler) {
  // XML_Parse takes its length as an int, so a larger size would not survive the cast below.
  if (doc.size() > INT_MAX) return XmlError{"document too large", 1, 1, false};
  Reader r;
  r.parser = XML_ParserCreateNS(nullptr, kNsSep);
  r.handler = &handler;
  if (!r.parser) return XmlError{"cannot make an XML reader", 0, 0, false};
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, onStart, onEnd);
  XML_SetCharacterDataHandler(r.parser, onText);
  // No entity may be declared, and no external one is ever loaded.
  XML_SetEntityDeclHandler(r.parser, onEntityDecl);
  XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_Status st = XML_Parse(r.parser, doc.data(), static_cast<int>(doc.size()), XML_TRUE);
  std::optional<XmlError> err;
  if (!r.stop.empty() || st != XML_STATUS_OK) {
    // Our reason comes first, as Expat would report only an aborted parse. Its columns count from
    // 0, hence the + 1.
    err = XmlError{r.stop.empty() ? std::string(XML_ErrorString(XML_GetErrorCode(r.parser))) : r.stop,
                   static_cast<long>(XML_GetCurrentLineNumber(r.parser)),
                   static_cast<long>(XML_GetCurrentColumnNumber(r.parser)) + 1, r.byHandler};
  }
  XML_ParserFree(r.parser);
  return err;
}

}  // namespace tolvi
