// A strict, namespace-aware XML reader that hands a whole document held in
// memory to a handler as events. Malformed input is an error, never a guess;
// a document that declares entities is refused, so nothing can make the
// reader expand text without end. Expat on a Mac; XmlLite on Windows, which
// refuses any DOCTYPE (Expat takes one that declares no entity).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvi {

// A name after namespace processing: the namespace URI (empty when the name is
// in none) and the local name. Texts are UTF-8.
struct XmlName {
  std::string_view space;
  std::string_view local;
};

// Namespace declarations (xmlns, xmlns:p) are not among an element's attributes.
struct XmlAttr {
  XmlName name;
  std::string_view value;  // entity and character references resolved
};

// Each event answers why the reading stops there, or an empty text to go on.
// The views live until the event returns.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual std::string start(XmlName, std::span<const XmlAttr>) { return {}; }
  virtual std::string end(XmlName) { return {}; }
  // Character data inside an element, CDATA included, line ends as "\n"; one
  // run of text may come in several pieces.
  virtual std::string text(std::string_view) { return {}; }
};

struct XmlError {
  std::string text;  // the reader's description, or the handler's reason
  long line = 0;     // where the reader stood, both counted from 1
  long column = 0;
  bool stopped = false;  // the handler stopped the reading
};

// Reads the whole document; nothing when it is well-formed and the handler
// never stopped it.
std::optional<XmlError> readXml(std::string_view doc, XmlHandler& handler);

}  // namespace tolvi
