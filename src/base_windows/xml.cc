/*
 * Reads an XML document held in memory and reports its elements and text to a handler, in UTF-8.
 * readXml first runs guard over the text, a plain scan that builds nothing, and only then lets
 * XmlLite pull nodes from the document's own bytes. The handler steers the run: a non-empty string
 * from any of its calls ends the reading and comes back as the error, marked as stopped. Positions
 * of guard's faults are counted by endPosition, those of later ones come from the reader.
 */
#include "base/xml.h"

#include "base/utf8.h"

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
  // WideCharToMultiByte fails on a length of 0, so empty text returns early. The first call below
  // only measures, the second fills; if measuring fails the result is empty.
  if (n == 0) return {};
  int len = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), out.data(), len, nullptr, nullptr);
  return out;
}

// XmlLite's own codes in the words Expat uses for the same faults.
std::string describe(HRESULT hr) {
  static const struct {
    unsigned long code;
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
    if (k.code == static_cast<unsigned long>(hr)) return k.text;
  // A code outside the table still gets a text, so a failure is not reported without a reason.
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

// Whether doc declares an encoding other than UTF-8 in its XML declaration.
bool otherEncoding(std::string_view doc) {
  if (!doc.starts_with("<?xml")) return false;
  // Without a "?>" find gives npos, and substr then takes the whole document.
  std::string_view decl = doc.substr(0, doc.find("?>"));
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return false;
  size_t q = decl.find_first_of("'\"", at);
  if (q == std::string_view::npos) return false;
  std::string name;
  // The name runs to the same kind of quote that opened it and is lowered, so "UTF-8" and 'utf-8'
  // compare alike.
  for (size_t i = q + 1; i < decl.size() && decl[i] != decl[q]; i++)
    name += static_cast<char>(decl[i] >= 'A' && decl[i] <= 'Z' ? decl[i] + 32 : decl[i]);
  return name != "utf-8" && name != "utf8";
}

// s[i] is the '&'. Passes the five names XML predefines and numeric references of at least one
// digit: "&#x41;" leaves the digits "41" and passes, "&#;" leaves none and fails. The number's
// value is not looked at here.
bool refOk(std::string_view s, size_t i) {
  size_t semi = s.find(';', i);
  if (semi == std::string_view::npos) return false;
  std::string_view ref = s.substr(i + 1, semi - i - 1);
  if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") return true;
  bool hex = ref.starts_with("#x");
  if (!hex && !ref.starts_with("#")) return false;
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  for (char c : digits)
    if (!(c >= '0' && c <= '9') && !(hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))) return false;
  return true;
}

// What Wine's XmlLite would let through or crash on, refused before it reads
// the document: a document that ends before its root element (only a
// declaration crashes it), an element left open at the end (it makes up the
// end tags), references to entities never declared, bytes that are not UTF-8
// in a UTF-8 document. A DOCTYPE is refused here as XmlLite refuses it with
// DTDs prohibited. XmlLite still reads the document in full.
std::optional<std::pair<std::string, size_t>> guard(std::string_view s) {
  if (!otherEncoding(s))
    for (size_t i = 0; i < s.size();) {
      auto [r, n] = decodeRune(s, i);
      if (r < 0) return std::pair<std::string, size_t>{"not well-formed (invalid token)", i};
      i += n;
    }
  auto fault = [](const char* text, size_t at) { return std::pair<std::string, size_t>{text, at}; };
  long depth = 0;
  bool root = false;
  for (size_t i = 0; i < s.size();) {
    std::string_view rest = s.substr(i);
    if (rest[0] == '&') {
      if (!refOk(s, i)) return fault("undefined entity", i);
      i++;
      continue;
    }
    if (rest[0] != '<') {
      i++;
      continue;
    }
    const char* close = rest.starts_with("<!--") ? "-->" : rest.starts_with("<![CDATA[") ? "]]>"
                        : rest.starts_with("<?") ? "?>" : nullptr;
    if (close) {
      // The search starts at 2 so that the '?' of "<?" cannot also serve as the start of "?>". end
      // counts from rest, not from s.
      size_t end = rest.find(close, 2);
      if (end == std::string_view::npos) return fault("unclosed token", i);
      i += end + std::string_view(close).size();
      continue;
    }
    // Has to follow the test above, since comments and CDATA sections begin with "<!" too.
    if (rest.starts_with("<!")) return fault("DOCTYPE not allowed", i);
    // A tag: its end is the first '>' outside a quoted value.
    char quote = 0;
    size_t j = 1;
    // In <a b="x>y"> the first '>' is passed over because quote is set. The other kind of quote
    // inside a value is plain text, as only the opening kind resets quote.
    for (; j < rest.size() && (quote || rest[j] != '>'); j++) {
      if (quote && rest[j] == '&' && !refOk(s, i + j)) return fault("undefined entity", i + j);
      if (rest[j] == quote) quote = 0;
      else if (!quote && (rest[j] == '"' || rest[j] == '\'')) quote = rest[j];
    }
    if (j == rest.size()) return fault("unclosed token", i);
    // rest[1] exists here, as a lone '<' has returned above. <a><b/></a> takes depth to 1, leaves
    // it there for <b/>, and back to 0. Names are not compared; a mismatch is left to XmlLite.
    if (rest[1] == '/') depth--;
    else if (rest[j - 1] != '/') depth++;
    root = true;
    i += j + 1;
  }
  // The fault is placed at the end of the text, where the root or the missing end tag was still
  // awaited.
  if (!root || depth > 0) return fault("no element found", s.size());
  return std::nullopt;
}

template <class T>
struct Com {
  // Owns one reference and releases it on every way out of readXml. Do not copy a Com: both copies
  // would release the same reference.
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
};

constexpr WCHAR kXmlnsUri[] = L"http://www.w3.org/2000/xmlns/";

}  // namespace

std::optional<XmlError> readXml(std::string_view doc, XmlHandler& handler) {
  // The size is later narrowed to UINT, and utf8 takes lengths as int, so larger documents stop
  // here.
  if (doc.size() > INT_MAX) return XmlError{"document too large", 1, 1, false};
  // A UTF-16 document is looked at in UTF-8.
  std::string converted;
  if (doc.starts_with("\xFF\xFE") || doc.starts_with("\xFE\xFF")) {
    std::wstring w;
    // Starts after the byte order mark, whose first byte tells the order: after FF FE, the bytes
    // 3C 00 make 0x003C, '<'.
    for (size_t i = 2; i + 1 < doc.size(); i += 2) {
      auto a = static_cast<unsigned char>(doc[i]), b = static_cast<unsigned char>(doc[i + 1]);
      w += static_cast<WCHAR>(doc[0] == '\xFF' ? a | (b << 8) : (a << 8) | b);
    }
    converted = utf8(w.data(), static_cast<UINT>(w.size()));
  }
  // Used for guard and its positions only. The stream below gets doc unchanged, so XmlLite works
  // out the encoding itself.
  std::string_view text = converted.empty() ? doc : std::string_view(converted);
  if (auto fault = guard(text)) {
    auto [line, column] = endPosition(text.substr(0, fault->second));
    return XmlError{fault->first, line, column, false};
  }
  Com<IStream> stream;
  stream.p = SHCreateMemStream(reinterpret_cast<const BYTE*>(doc.data()), static_cast<UINT>(doc.size()));
  Com<IXmlReader> r;
  if (!stream.p || FAILED(CreateXmlReader(__uuidof(IXmlReader), reinterpret_cast<void**>(&r.p), nullptr)))
    return XmlError{"cannot make an XML reader", 0, 0, false};
  if (FAILED(r.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
      FAILED(r.p->SetInput(stream.p)))
    return XmlError{"cannot make an XML reader", 0, 0, false};

  // Takes the position the reader has at the moment of the call, so call it before moving the
  // reader on.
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

  // A prefix without a namespace is unbound (Wine's XmlLite drops it quietly).
  auto prefixed = [&] {
    const WCHAR* s = nullptr;
    UINT n = 0;
    return SUCCEEDED(r.p->GetQualifiedName(&s, &n)) && std::wmemchr(s, L':', n) != nullptr;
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
  // Read gives S_OK for each node, S_FALSE at the end of the input and a failure code on a fault;
  // the test after the loop tells the last two apart.
  while ((hr = r.p->Read(&type)) == S_OK) {
    switch (type) {
      case XmlNodeType_Element: {
        // Asked before the reader moves to the attributes, while the answer is still about the
        // element.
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
          if (o.space.empty() && prefixed()) return at("unbound prefix", false);
          if (SUCCEEDED(r.p->GetValue(&s, &n))) o.value = utf8(s, n);
          // Compared by namespace and local name: a:x and b:x are duplicates when both prefixes
          // stand for the same namespace.
          for (const Owned& earlier : owned)
            if (earlier.space == o.space && earlier.local == o.local) return at("duplicate attribute", false);
          owned.push_back(std::move(o));
        }
        // Back to the element first, or prefixed() would look at the name of an attribute.
        r.p->MoveToElement();
        if (space.empty() && prefixed()) return at("unbound prefix", false);
        attrs.clear();
        // Filled only once owned has stopped growing, so no later push_back can move the strings
        // used here.
        for (const Owned& o : owned) attrs.push_back({{o.space, o.local}, o.value});
        depth++;
        why = handler.start({space, local}, attrs);
        // XmlLite gives no end node for <a/>, so the end is reported here, unless start has
        // already refused.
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
        // White space outside the root is not handed on. Text and CDATA are separate nodes, so one
        // element's content can reach the handler in several calls.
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
