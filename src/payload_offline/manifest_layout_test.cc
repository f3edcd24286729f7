// Reads the carried add-in manifest back as Word would see it (namespace
// aware) and holds it to the layout the installer and Word rely on: identity,
// the texts in both scripts, the ribbon in order, and resources that every
// reference can find.
#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/ascii.h"

#include "base/site.h"
#include "payload_offline/tree.h"

namespace tolvi {
namespace {

constexpr char kOfficeNs[] = "http://schemas.microsoft.com/office/appforoffice/1.1";
constexpr char kBtNs[] = "http://schemas.microsoft.com/office/officeappbasictypes/1.0";
constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char kOverridesNs[] = "http://schemas.microsoft.com/office/taskpaneappversionoverrides";
constexpr char kLatn[] = "uz-Latn-UZ";
const std::vector<int> kIconSizes = {16, 20, 24, 32, 40, 48, 64, 80};

// ---- a small namespace-aware tree ---------------------------------------

struct Node {
  std::string ns, name;                       // namespace URI and local name
  std::map<std::string, std::string> attrs;   // "uri|local" or plain "local"
  std::vector<Node> kids;
  std::string text;

  std::string attr(const std::string& key) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? std::string("<missing " + key + ">") : it->second;
  }
  std::string type() const { return attr(std::string(kXsiNs) + "|type"); }
  std::vector<const Node*> all(const std::string& local) const {
    std::vector<const Node*> out;
    for (const Node& k : kids)
      if (k.name == local) out.push_back(&k);
    return out;
  }
  // The only child of that name; a failure (and a dummy) when there is not
  // exactly one.
  const Node& one(const std::string& local) const {
    static const Node none{};
    auto found = all(local);
    EXPECT_EQ(found.size(), 1u) << name << " should hold one " << local;
    return found.size() == 1 ? *found[0] : none;
  }
  std::vector<std::string> childNames() const {
    std::vector<std::string> out;
    for (const Node& k : kids) out.push_back(k.name);
    return out;
  }
};

struct Doc {
  Node root;
  std::string xmlVersion, encoding;
  std::map<std::string, std::string> rootPrefixes;  // prefix ("" = default) -> URI
  std::string error;
};

std::pair<std::string, std::string> splitName(const char* n) {
  std::string s(n);
  auto bar = s.find('|');
  if (bar == std::string::npos) return {"", s};
  return {s.substr(0, bar), s.substr(bar + 1)};
}

struct Builder {
  Doc* doc;
  std::vector<Node*> open;
  bool rootSeen = false;
};

Doc parse(const std::string& xml) {
  Doc doc;
  Builder b{&doc, {}};
  XML_Parser p = XML_ParserCreateNS(nullptr, '|');
  XML_SetUserData(p, &b);
  XML_SetXmlDeclHandler(p, [](void* ud, const XML_Char* version, const XML_Char* encoding, int) {
    auto* b = static_cast<Builder*>(ud);
    b->doc->xmlVersion = version ? version : "";
    b->doc->encoding = encoding ? encoding : "";
  });
  XML_SetStartNamespaceDeclHandler(p, [](void* ud, const XML_Char* prefix, const XML_Char* uri) {
    auto* b = static_cast<Builder*>(ud);
    if (!b->rootSeen) b->doc->rootPrefixes[prefix ? prefix : ""] = uri ? uri : "";
  });
  XML_SetElementHandler(
      p,
      [](void* ud, const XML_Char* name, const XML_Char** atts) {
        auto* b = static_cast<Builder*>(ud);
        Node* n;
        if (b->open.empty()) {
          n = &b->doc->root;
          b->rootSeen = true;
        } else {
          b->open.back()->kids.emplace_back();
          n = &b->open.back()->kids.back();
        }
        auto [ns, local] = splitName(name);
        n->ns = ns;
        n->name = local;
        for (int i = 0; atts[i]; i += 2) n->attrs[atts[i]] = atts[i + 1];
        b->open.push_back(n);
      },
      [](void* ud, const XML_Char*) { static_cast<Builder*>(ud)->open.pop_back(); });
  XML_SetCharacterDataHandler(p, [](void* ud, const XML_Char* s, int len) {
    auto* b = static_cast<Builder*>(ud);
    if (!b->open.empty()) b->open.back()->text.append(s, static_cast<size_t>(len));
  });
  if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR) {
    doc.error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(p));
  }
  XML_ParserFree(p);
  return doc;
}

std::string site(const std::string& path) { return std::string(kSite) + path; }

// The Latin override of a locale-aware element: exactly one, for uz-Latn-UZ.
std::string latinOf(const Node& n) {
  auto ovs = n.all("Override");
  EXPECT_EQ(ovs.size(), 1u) << n.name << " " << n.attr("id");
  if (ovs.size() != 1) return "<no single override>";
  EXPECT_EQ(ovs[0]->attr("Locale"), kLatn) << n.attr("id");
  return ovs[0]->attr("Value");
}

class Manifest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The carried copy: the bytes that end up in Word's add-in folder.
    auto xml = payload()->read("manifest.xml");
    doc_ = new Doc(xml ? parse(std::string(*xml)) : Doc{{}, "", "", {}, "manifest.xml not carried"});
  }
  static void TearDownTestSuite() {
    delete doc_;
    doc_ = nullptr;
  }
  const Node& root() const { return doc_->root; }
  const Node& overrides() const { return root().one("VersionOverrides"); }
  const Node& resources() const { return overrides().one("Resources"); }
  // id -> element of one resource list (Images, Urls, ShortStrings, LongStrings)
  std::map<std::string, const Node*> resourceMap(const std::string& list) const {
    std::map<std::string, const Node*> out;
    for (const Node& k : resources().one(list).kids) {
      EXPECT_EQ(k.ns, kBtNs) << k.name;
      EXPECT_TRUE(out.emplace(k.attr("id"), &k).second) << "duplicate resource " << k.attr("id");
    }
    return out;
  }
  static Doc* doc_;
};
Doc* Manifest::doc_ = nullptr;

TEST_F(Manifest, DocumentRootAndNamespaces) {
  ASSERT_EQ(doc_->error, "");
  EXPECT_EQ(doc_->xmlVersion, "1.0");
  EXPECT_EQ(doc_->encoding, "UTF-8");
  EXPECT_EQ(root().name, "OfficeApp");
  EXPECT_EQ(root().ns, kOfficeNs);
  EXPECT_EQ(root().type(), "TaskPaneApp");
  const std::map<std::string, std::string> prefixes = {
      {"", kOfficeNs}, {"xsi", kXsiNs}, {"bt", kBtNs}};
  EXPECT_EQ(doc_->rootPrefixes, prefixes);
  // Every element of the application part stays in the default namespace.
  for (const Node& k : root().kids) {
    if (k.name != "VersionOverrides") {
      EXPECT_EQ(k.ns, kOfficeNs) << k.name;
    }
  }
}

TEST_F(Manifest, TopLevelOrderAndValues) {
  const std::vector<std::string> order = {
      "Id", "Version", "ProviderName", "DefaultLocale", "DisplayName", "Description",
      "IconUrl", "HighResolutionIconUrl", "SupportUrl", "AppDomains", "Hosts",
      "Requirements", "DefaultSettings", "Permissions", "VersionOverrides"};
  EXPECT_EQ(root().childNames(), order);

  // The cleanup searches for the Id the program holds; they must agree.
  EXPECT_EQ(root().one("Id").text, kAddinId);
  // Which version is manifest.xml's to say; Office reads one to four numbers
  // of at most five digits.
  EXPECT_TRUE(std::regex_match(root().one("Version").text, std::regex(R"(\d{1,5}(\.\d{1,5}){0,3})")))
      << root().one("Version").text;
  EXPECT_FALSE(root().one("ProviderName").text.empty());
  EXPECT_EQ(root().one("DefaultLocale").text, "uz-Cyrl-UZ");
  EXPECT_EQ(root().one("Permissions").text, "ReadWriteDocument");

  const struct {
    const char* element;
    std::string url;
  } urls[] = {
      {"IconUrl", site("/assets/brand/word-office/square-32.png")},
      {"HighResolutionIconUrl", site("/assets/brand/word-office/square-64.png")},
      {"SupportUrl", site("/help.html")},
  };
  for (const auto& u : urls) EXPECT_EQ(root().one(u.element).attr("DefaultValue"), u.url) << u.element;
  EXPECT_EQ(root().one("DefaultSettings").one("SourceLocation").attr("DefaultValue"), site("/index.html"));

  const Node& domains = root().one("AppDomains");
  EXPECT_EQ(domains.childNames(), std::vector<std::string>{"AppDomain"});
  EXPECT_EQ(domains.one("AppDomain").text, kSite);

  const Node& hosts = root().one("Hosts");
  EXPECT_EQ(hosts.childNames(), std::vector<std::string>{"Host"});
  EXPECT_EQ(hosts.one("Host").attr("Name"), "Document");

  const Node& sets = root().one("Requirements").one("Sets");
  EXPECT_EQ(sets.attr("DefaultMinVersion"), "1.3");
  EXPECT_EQ(sets.childNames(), std::vector<std::string>{"Set"});
  EXPECT_EQ(sets.one("Set").attr("Name"), "WordApi");
  EXPECT_EQ(sets.one("Set").attr("MinVersion"), "1.3");
}

struct Text {
  const char* where;  // "app" for the application part, else a resource list
  const char* id;     // element name (app) or resource id
  const char* cyrillic;
  const char* latin;
};

const Text kTexts[] = {
    {"app", "DisplayName", "Толвимар", "Tolvimar"},
    {"app", "Description",
     "Толвимарни қидиринг ва ҳужжатга қўйинг: ҳаракатли арабча матн, ўзбекча таржима ва "
     "тахриж (китоб, рақам, муаллиф баҳоси).",
     "Zeravadevo qidiring va hujjatga qoʻying: harakatli arabcha matn, oʻzbekcha tarjima va "
     "takhrij (kitob, raqam, muallif bahosi)."},
    {"ShortStrings", "GetStarted.Title", "Толвимар: Word'да толвимар", "Tolvimar: Word'da tolvimar"},
    {"ShortStrings", "Group.Label", "Толвимар", "Tolvimar"},
    {"ShortStrings", "Button.Label", "Толвимар", "Tolvimar"},
    {"ShortStrings", "Tab.Panel", "Толвимар", "Tolvimar"},
    {"ShortStrings", "Tab.Settings", "Созламалар", "Sozlamalar"},
    {"ShortStrings", "Tab.Help", "Ёрдам", "Yordam"},
    {"ShortStrings", "Tab.News", "Янгиликлар", "Yangiliklar"},
    {"ShortStrings", "Group.Info", "Маълумот", "Maʼlumot"},
    {"LongStrings", "GetStarted.Description",
     "Толвини қидириш ва таржимаси билан қўйиш учун «Главная / Home» бўлимидаги Толвимар "
     "тугмасини босинг.",
     "Tolvini qidirish va tarjimasi bilan qoʻyish uchun «Bosh sahifa / Home» boʻlimidagi "
     "Tolvimar tugmasini bosing."},
    {"LongStrings", "Button.Tooltip", "Толви қидириш ва уни таржимаси ва тахриж билан қўйиш",
     "Tolvi qidirish va uni tarjimasi va takhrij bilan qoʻyish"},
    {"LongStrings", "Tab.Settings.Tip", "Нима қўйилади ва унинг кўриниши: санад, матн, тахриж, имло",
     "Nima qoʻyiladi va uning koʻrinishi: sanad, matn, takhrij, imlo"},
    {"LongStrings", "Tab.Help.Tip", "«Толвимар»дан фойдаланиш, саволлар ва жавоблар",
     "«Tolvimar»dan foydalanish, savollar va javoblar"},
    {"LongStrings", "Tab.News.Tip", "Ҳар бир версияда нима ўзгарди", "Har bir versiyada nima oʻzgardi"},
};

TEST_F(Manifest, EveryTextInBothScripts) {
  std::map<std::string, std::map<std::string, const Node*>> lists = {
      {"ShortStrings", resourceMap("ShortStrings")}, {"LongStrings", resourceMap("LongStrings")}};
  std::map<std::string, size_t> expected;
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.id);
    const Node* n = nullptr;
    if (std::string(t.where) == "app") {
      n = &root().one(t.id);
    } else {
      ++expected[t.where];
      auto& list = lists[t.where];
      auto it = list.find(t.id);
      ASSERT_NE(it, list.end()) << "missing " << t.where << " " << t.id;
      n = it->second;
      EXPECT_EQ(n->name, "String");
    }
    EXPECT_EQ(n->attr("DefaultValue"), t.cyrillic);
    EXPECT_EQ(latinOf(*n), t.latin);
    // Overrides live beside their text: bt:Override in resources, plain in the app part.
    for (const Node* o : n->all("Override")) EXPECT_EQ(o->ns, n->ns);
  }
  // No string resource beyond the table.
  EXPECT_EQ(lists["ShortStrings"].size(), 8u);
  EXPECT_EQ(lists["LongStrings"].size(), 5u);
  EXPECT_EQ(expected["ShortStrings"], 8u);
  EXPECT_EQ(expected["LongStrings"], 5u);
}

TEST_F(Manifest, ImageAndUrlResources) {
  EXPECT_EQ(resources().childNames(),
            (std::vector<std::string>{"Images", "Urls", "ShortStrings", "LongStrings"}));
  auto images = resourceMap("Images");
  EXPECT_EQ(images.size(), 32u);
  for (const char* set : {"Panel", "Settings", "Help", "News"}) {
    std::string lower = lowerAscii(set);
    for (int size : kIconSizes) {
      std::string id = std::string(set) + "." + std::to_string(size);
      auto it = images.find(id);
      ASSERT_NE(it, images.end()) << id;
      EXPECT_EQ(it->second->name, "Image");
      EXPECT_EQ(it->second->attr("DefaultValue"),
                site("/assets/ribbon/" + lower + "-" + std::to_string(size) + ".png"));
    }
  }

  const std::map<std::string, std::string> urls = {
      {"Taskpane.Url", site("/index.html")},
      {"Settings.Url", site("/index.html#settings")},
      {"Commands.Url", site("/commands.html")},
      {"Repo.Url", site("/help.html")},
  };
  std::map<std::string, std::string> got;
  for (auto& [id, n] : resourceMap("Urls")) {
    EXPECT_EQ(n->name, "Url");
    got[id] = n->attr("DefaultValue");
  }
  EXPECT_EQ(got, urls);
}

// ---- the ribbon ------------------------------------------------------------

// The icon set an Icon names, or a description of what is wrong with it.
std::string iconSet(const Node& parent) {
  auto icons = parent.all("Icon");
  if (icons.size() != 1) return "<" + std::to_string(icons.size()) + " icons>";
  std::string set;
  std::vector<int> sizes;
  for (const Node& img : icons[0]->kids) {
    if (img.name != "Image" || img.ns != kBtNs) return "<" + img.name + " in icon>";
    std::string resid = img.attr("resid");
    auto dot = resid.rfind('.');
    std::string thisSet = resid.substr(0, dot);
    if (dot == std::string::npos || resid.substr(dot + 1) != img.attr("size"))
      return "<" + resid + " at size " + img.attr("size") + ">";
    if (!set.empty() && thisSet != set) return "<mixed " + set + "/" + thisSet + ">";
    set = thisSet;
    sizes.push_back(std::stoi(img.attr("size")));
  }
  if (sizes != kIconSizes) return "<" + set + " sizes wrong>";
  return set;
}

std::string describeAction(const Node& a) {
  std::string out = a.type();
  if (out == "ShowTaskpane") {
    out += " " + a.one("TaskpaneId").text + " " + a.one("SourceLocation").attr("resid");
  } else if (out == "ExecuteFunction") {
    out += " " + a.one("FunctionName").text;
  }
  return out;
}

// One line per tab, group, control and tab label, in document order.
void flatten(const Node& n, std::vector<std::string>& out) {
  for (const Node& k : n.kids) {
    if (k.ns != kOverridesNs) {
      out.push_back("<foreign " + k.name + ">");
    } else if (k.name == "OfficeTab" || k.name == "CustomTab") {
      out.push_back(k.name + " " + k.attr("id"));
      flatten(k, out);
    } else if (k.name == "Group") {
      EXPECT_EQ(k.childNames().front(), "Label") << k.attr("id");
      out.push_back("Group " + k.attr("id") + " " + k.one("Label").attr("resid") + " " + iconSet(k));
      flatten(k, out);
    } else if (k.name == "Control") {
      const Node& tip = k.one("Supertip");
      EXPECT_EQ(k.childNames(), (std::vector<std::string>{"Label", "Supertip", "Icon", "Action"}))
          << k.attr("id");
      out.push_back(k.type() + " " + k.attr("id") + " " + k.one("Label").attr("resid") + " " +
                    tip.one("Title").attr("resid") + "/" + tip.one("Description").attr("resid") +
                    " " + iconSet(k) + " " + describeAction(k.one("Action")));
    } else if (k.name == "Label" && n.name == "CustomTab") {
      out.push_back("TabLabel " + k.attr("resid"));
    } else if (k.name != "Label" && k.name != "Icon") {
      out.push_back("<unexpected " + k.name + ">");
    }
  }
}

TEST_F(Manifest, RibbonInDocumentOrder) {
  const Node& vo = overrides();
  EXPECT_EQ(vo.ns, kOverridesNs);
  EXPECT_EQ(vo.type(), "VersionOverridesV1_0");
  EXPECT_EQ(vo.childNames(), (std::vector<std::string>{"Hosts", "Resources"}));
  const Node& host = vo.one("Hosts").one("Host");
  EXPECT_EQ(host.type(), "Document");
  const Node& desk = host.one("DesktopFormFactor");
  EXPECT_EQ(desk.childNames(),
            (std::vector<std::string>{"GetStarted", "FunctionFile", "ExtensionPoint"}));
  const Node& gs = desk.one("GetStarted");
  EXPECT_EQ(gs.one("Title").attr("resid"), "GetStarted.Title");
  EXPECT_EQ(gs.one("Description").attr("resid"), "GetStarted.Description");
  EXPECT_EQ(gs.one("LearnMoreUrl").attr("resid"), "Repo.Url");
  EXPECT_EQ(desk.one("FunctionFile").attr("resid"), "Commands.Url");
  const Node& ep = desk.one("ExtensionPoint");
  EXPECT_EQ(ep.type(), "PrimaryCommandSurface");

  const std::vector<std::string> ribbon = {
      "OfficeTab TabHome",
      "Group TolviUz.Group Group.Label Panel",
      "Button TolviUz.Open Button.Label Button.Label/Button.Tooltip Panel "
      "ShowTaskpane TolviUzPane Taskpane.Url",
      "CustomTab TolviUz.Tab",
      "Group TolviUz.TabMain Group.Label Panel",
      "Button TolviUz.TabOpen Tab.Panel Tab.Panel/Button.Tooltip Panel "
      "ShowTaskpane TolviUzPane Taskpane.Url",
      "Button TolviUz.TabSettings Tab.Settings Tab.Settings/Tab.Settings.Tip Settings "
      "ShowTaskpane TolviUzPane Settings.Url",
      "Group TolviUz.TabInfo Group.Info Help",
      "Button TolviUz.TabHelp Tab.Help Tab.Help/Tab.Help.Tip Help ExecuteFunction openHelp",
      "Button TolviUz.TabNews Tab.News Tab.News/Tab.News.Tip News ExecuteFunction openNews",
      "TabLabel Group.Label",
  };
  std::vector<std::string> got;
  flatten(ep, got);
  EXPECT_EQ(got, ribbon);
}

// Every resid in the overrides names a resource of the kind its element needs.
void collectRefs(const Node& n, std::vector<std::pair<std::string, std::string>>& out) {
  if (n.attrs.count("resid")) out.emplace_back(n.name, n.attr("resid"));
  for (const Node& k : n.kids) collectRefs(k, out);
}

TEST_F(Manifest, EveryReferenceResolves) {
  const std::map<std::string, std::string> listOf = {
      {"Image", "Images"},       {"SourceLocation", "Urls"}, {"FunctionFile", "Urls"},
      {"LearnMoreUrl", "Urls"},  {"Label", "ShortStrings"},  {"Title", "ShortStrings"},
      {"Description", "LongStrings"},
  };
  std::map<std::string, std::set<std::string>> ids;
  for (const auto& [element, list] : listOf)
    for (const auto& [id, n] : resourceMap(list)) ids[list].insert(id);

  std::vector<std::pair<std::string, std::string>> refs;
  collectRefs(overrides().one("Hosts"), refs);
  EXPECT_GT(refs.size(), 0u);
  std::set<std::string> used;
  for (const auto& [element, resid] : refs) {
    auto kind = listOf.find(element);
    ASSERT_NE(kind, listOf.end()) << "resid on " << element;
    EXPECT_TRUE(ids[kind->second].count(resid)) << element << " -> " << resid;
    used.insert(resid);
  }
  // Nothing is declared that no element uses.
  for (const auto& [list, set] : ids)
    for (const std::string& id : set) EXPECT_TRUE(used.count(id)) << "unused " << list << " " << id;
}

}  // namespace
}  // namespace tolvi
