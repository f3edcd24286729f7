#include "main/options.h"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

struct Case {
  std::vector<std::string> args;
  bool ok;
  std::vector<std::string> rest;
  Options want;
};

Options with(std::function<void(Options&)> f) {
  Options o;
  f(o);
  return o;
}

bool same(const Options& a, const Options& b) {
  return a.install == b.install && a.uninstall == b.uninstall && a.clean == b.clean &&
         a.dryRun == b.dryRun && a.status == b.status && a.version == b.version &&
         a.help == b.help && a.src == b.src && a.lang == b.lang && a.components == b.components &&
         a.gui == b.gui && a.json == b.json && a.restore == b.restore &&
         a.restorePath == b.restorePath;
}

TEST(Options, Table) {
  const std::vector<Case> cases = {
      {{}, true, {}, {}},
      {{"--install"}, true, {}, with([](Options& o) { o.install = true; })},
      {{"-install"}, true, {}, with([](Options& o) { o.install = true; })},
      {{"-h"}, true, {}, with([](Options& o) { o.help = true; })},
      {{"--help"}, true, {}, with([](Options& o) { o.help = true; })},
      {{"--gui=false", "--status=T"}, true, {}, with([](Options& o) { o.status = true; })},
      {{"--status=1", "--status=0"}, true, {}, {}},  // the last value wins
      {{"--status=yes"}, false, {}, {}},
      {{"-json", "--status"}, true, {}, with([](Options& o) { o.status = o.json = true; })},
      {{"--json=maybe"}, false, {}, {}},
      {{"--status", "false"}, true, {"false"}, with([](Options& o) { o.status = true; })},
      {{"--src", "-x"}, true, {}, with([](Options& o) { o.src = "-x"; })},
      {{"--src=a=b"}, true, {}, with([](Options& o) { o.src = "a=b"; })},
      {{"--src="}, true, {}, {}},
      {{"--lang"}, false, {}, {}},
      {{"--lang", "uz_latn", "--bogus"}, false, {}, with([](Options& o) { o.lang = "uz_latn"; })},
      {{"--bogus", "--lang", "uz_latn"}, false, {}, {}},
      {{"---install"}, false, {}, {}},
      {{"-=x"}, false, {}, {}},
      {{"install"}, true, {"install"}, {}},
      {{"--install", "now"}, true, {"now"}, with([](Options& o) { o.install = true; })},
      {{"-", "--install"}, true, {"-", "--install"}, {}},
      {{"--", "--install"}, true, {"--install"}, {}},
      // --restore takes a folder only when one follows, never an option.
      {{"--restore"}, true, {}, with([](Options& o) { o.restore = true; })},
      {{"--restore", "--dry-run"}, true, {}, with([](Options& o) { o.restore = o.dryRun = true; })},
      {{"--restore", "/t/B", "--dry-run"},
       true,
       {},
       with([](Options& o) {
         o.restore = o.dryRun = true;
         o.restorePath = "/t/B";
       })},
      {{"--restore=-x", "y"}, true, {"y"}, with([](Options& o) {
         o.restore = true;
         o.restorePath = "-x";
       })},
      {{"--components", "word, font", "--dry-run"},
       true,
       {},
       with([](Options& o) {
         o.components = "word, font";
         o.dryRun = true;
       })},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    Options got;
    ParseResult r = parseOptions(c.args, got);
    EXPECT_EQ(r.ok, c.ok) << name;
    if (r.ok) {
      EXPECT_EQ(r.rest, c.rest) << name;
    }
    EXPECT_TRUE(same(got, c.want)) << name;
  }
}

}  // namespace
}  // namespace tolvi
