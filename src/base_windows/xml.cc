#include "base/xml.h"

#include <windows.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace tolvi {
namespace {

std::string utf8(const WCHAR* s, UINT n) {
  if (n == 0) return {};
  int len = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), out.data(), len, nullptr, nullptr);
  return out;
}

// XmlLite's own codes in the words Expat uses for the same faults.
std::string describe(HRESULT hr) {
  static const struct {
    HRESULT code;
    const char* text;
  } known[] = {
      {MX_E_INPUTEND, "unclosed token"},
      {MX_E_ENCODING, "invalid encoding"},
      {MX_E_ENCODINGSWITCH, "encoding switch not supported"},
      {MX_E_ENCODINGSIGNATURE, "encoding signature not recognised"},
      {WC_E_DTDPROHIBITED, "DOCTYPE not allowed"},
      {WC_E_ELEMENTMATCH, "mismatched tag"},
      {WC_E_UNDECLAREDENTITY, "undefined entity"},
      {WC_E_SYNTAX, "syntax error"},
      {WC_E_NAMECHARACTER, "not well-formed (invalid name character)"},
      {WC_E_XMLCHARACTER, "not well-formed (invalid character)"},
      {WC_E_UNIQUEATTRIBUTE, "duplicate attribute"},
      {WC_E_ROOTELEMENT, "junk after document element"},
      {WC_E_QUOTE, "not well-formed (quote expected)"},
      {WC_E_GREATERTHAN, "not well-formed ('>' expected)"},
      {WC_E_LESSTHAN, "not well-formed ('<' in an attribute value)"},
      {WC_E_SEMICOLON, "not well-formed (';' expected)"},
      {WC_E_EQUAL, "not well-formed ('=' expected)"},
      {WC_E_WHITESPACE, "not well-formed (white space expected)"},
      {WC_E_NAME, "not well-formed (name expected)"},
      {WC_E_XMLDECL, "bad XML declaration"},
      {WC_E_LEADINGXML, "XML or text declaration not at start of entity"},
      {WC_E_CDSECTEND, "not well-formed (']]>' in text)"},
      {WC_E_COMMENT, "not well-formed (bad comment)"},
      {NC_E_UNDECLAREDPREFIX, "unbound prefix"},
      {NC_E_QNAMECOLON, "not well-formed (bad qualified name)"},
      {SC_E_MAXELEMENTDEPTH, "elements nested too deep"},
      {SC_E_MAXENTITYEXPANSION, "entities expanded too far"},
  };
  for (const auto& k : known)
    if (k.code == hr) return k.text;
  char buf[40];
  std::snprintf(buf, sizeof buf, "XML error 0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// Line and column (from 1) of the end of doc, where a reader that found no
// element would stop.
std::pair<long, long> endPosition(std::string_view doc) {
  long line = 1, column = 1;
  for (size_t i = 0; i < doc.size(); i++) {
    unsigned char c = static_cast<unsigned char>(doc[i]);
    if (c == '\n' || (c == '\r' && (i + 1 == doc.size() || doc[i + 1] != '\n'))) {
      line++;
      column = 1;
    } else if (c != '\r' && (c & 0xC0) != 0x80) {
      column++;
    }
  }
  return {line, column};
}

// Whether the prolog leads to anything but its end: Wine's XmlLite crashes on
// a document that ends within the prolog (only a declaration, say), so such a
// document never reaches it. ASCII-compatible and UTF-16 texts alike: NUL
// bytes and a byte-order mark are passed over.
bool reachesContent(std::string_view doc) {
  std::string s;
  for (char c : doc)
    if (c != '\0') s += c;
  size_t i = 0;
  if (s.starts_with("\xEF\xBB\xBF")) i = 3;
  else if (s.starts_with("\xFF\xFE") || s.starts_with("\xFE\xFF")) i = 2;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) i++;
    if (i >= s.size()) return false;
    std::string_view rest = std::string_view(s).substr(i);
    const char* close = rest.starts_with("<?") ? "?>" : rest.starts_with("<!--") ? "-->" : nullptr;
    if (!close) return true;  // an element, a DOCTYPE or a fault: XmlLite's to judge
    size_t end = rest.find(close, 2);
    if (end == std::string_view::npos) return false;
    i += end + std::string_view(close).size();
  }
}

template <class T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
};

constexpr WCHAR kXmlnsUri[] = L"http://www.w3.org/2000/xmlns/";

}  // namespace

std::optional<XmlError> readXml(std::string_view doc, XmlHandler& handler) {
  if (doc.size() > INT_MAX) return XmlError{"document too large", 1, 1, false};
  if (!reachesContent(doc)) {
    auto [line, column] = endPosition(doc);
    return XmlError{"no element found", line, column, false};
  }
  Com<IStream> stream;
  stream.p = SHCreateMemStream(reinterpret_cast<const BYTE*>(doc.data()), static_cast<UINT>(doc.size()));
  Com<IXmlReader> r;
  if (!stream.p || FAILED(CreateXmlReader(__uuidof(IXmlReader), reinterpret_cast<void**>(&r.p), nullptr)))
    return XmlError{"cannot make an XML reader", 0, 0, false};
  if (FAILED(r.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
      FAILED(r.p->SetInput(stream.p)))
    return XmlError{"cannot make an XML reader", 0, 0, false};

  auto at = [&](std::string text, bool stopped) {
    UINT line = 0, column = 0;
    r.p->GetLineNumber(&line);
    r.p->GetLinePosition(&column);
    return XmlError{std::move(text), static_cast<long>(line), static_cast<long>(column), stopped};
  };
  auto name = [&](std::string& space, std::string& local) {
    const WCHAR* s = nullptr;
    UINT n = 0;
    space = SUCCEEDED(r.p->GetNamespaceUri(&s, &n)) ? utf8(s, n) : "";
    local = SUCCEEDED(r.p->GetLocalName(&s, &n)) ? utf8(s, n) : "";
  };

  long depth = 0;
  std::string space, local, why;
  struct Owned {
    std::string space, local, value;
  };
  std::vector<Owned> owned;
  std::vector<XmlAttr> attrs;
  XmlNodeType type;
  HRESULT hr;
  while ((hr = r.p->Read(&type)) == S_OK) {
    switch (type) {
      case XmlNodeType_Element: {
        bool empty = r.p->IsEmptyElement();
        name(space, local);
        owned.clear();
        for (HRESULT a = r.p->MoveToFirstAttribute(); a == S_OK; a = r.p->MoveToNextAttribute()) {
          const WCHAR* s = nullptr;
          UINT n = 0;
          if (SUCCEEDED(r.p->GetNamespaceUri(&s, &n)) && n + 1 == sizeof kXmlnsUri / sizeof kXmlnsUri[0] &&
              std::wmemcmp(s, kXmlnsUri, n) == 0)
            continue;  // a namespace declaration
          Owned o;
          name(o.space, o.local);
          if (SUCCEEDED(r.p->GetValue(&s, &n))) o.value = utf8(s, n);
          owned.push_back(std::move(o));
        }
        r.p->MoveToElement();
        attrs.clear();
        for (const Owned& o : owned) attrs.push_back({{o.space, o.local}, o.value});
        depth++;
        why = handler.start({space, local}, attrs);
        if (why.empty() && empty) {
          depth--;
          why = handler.end({space, local});
        }
        break;
      }
      case XmlNodeType_EndElement:
        name(space, local);
        depth--;
        why = handler.end({space, local});
        break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
      case XmlNodeType_Whitespace:
        if (depth > 0) {
          const WCHAR* s = nullptr;
          UINT n = 0;
          if (SUCCEEDED(r.p->GetValue(&s, &n))) why = handler.text(utf8(s, n));
        }
        break;
      default:
        break;
    }
    if (!why.empty()) return at(why, true);
  }
  if (FAILED(hr)) return at(describe(hr), false);
  return std::nullopt;
}

}  // namespace tolvi
