/*
 * Checks the registry calls and the code built on them: the add-in's registration and the App
 * Paths lookup. Some tests write real values under HKCU, which outlast the run unless removed;
 * where a refusal or a machine entry is needed, a Registry filled with lambdas answers instead. A
 * Status is true when it holds an error, so ASSERT_FALSE on a write means that it succeeded.
 */
#include "sys_windows/registry.h"

#include <gtest/gtest.h>

#include <map>

#include "sys/word.h"
#include "sys_windows/addin_reg.h"
#include "sys_windows/test_helper.h"

namespace tolvi::syswin {
namespace {

const std::string kTestKey = "Software\\TolviUzTest";

TEST(Registry, StringValuesRoundTripInUtf8) {
  const Registry& r = systemRegistry();
  ASSERT_FALSE(r.write(kTestKey, "ўзбек", "C:\\Йўл\\файл.xml"));
  // The empty name addresses the key's default value, which must stay apart from the named ones.
  ASSERT_FALSE(r.write(kTestKey, "", "default"));
  EXPECT_EQ(r.read(Hive::user, kTestKey, "ўзбек"), "C:\\Йўл\\файл.xml");
  EXPECT_EQ(r.read(Hive::user, kTestKey, ""), "default");
  EXPECT_EQ(r.read(Hive::user, kTestKey, "missing"), std::nullopt);
  EXPECT_EQ(r.read(Hive::user, kTestKey + "\\NoSuchKey", "x"), std::nullopt);
  auto names = r.names(kTestKey);
  EXPECT_NE(std::find(names.begin(), names.end(), "ўзбек"), names.end());
  EXPECT_FALSE(r.remove(kTestKey, "ўзбек"));
  EXPECT_EQ(r.read(Hive::user, kTestKey, "ўзбек"), std::nullopt);
  EXPECT_FALSE(r.remove(kTestKey, "ўзбек")) << "a missing value is no error";
  EXPECT_TRUE(r.names(kTestKey + "\\NoSuchKey").empty());
}

TEST(AddinRegistration, OnlyOurValueIsRemoved) {
  const Registry& r = systemRegistry();
  const std::string ours = "C:/users/u/AppData/Local/TolviUz/TolviUz.xml";
  const std::string id = "11111111-2222-3333-4444-555555555555";
  ASSERT_FALSE(registerAddinIn(r, id, ours));
  // Registered with forward slashes, the path is stored with backslashes; addinRegisteredIn must
  // still match it against the first form.
  EXPECT_EQ(r.read(Hive::user, kDeveloperKey, id), "C:\\users\\u\\AppData\\Local\\TolviUz\\TolviUz.xml");
  EXPECT_TRUE(addinRegisteredIn(r, id, ours));
  EXPECT_FALSE(addinRegisteredIn(r, "other-id", ours));
  EXPECT_FALSE(addinRegisteredIn(r, id, "C:/elsewhere/TolviUz.xml"));
  // Another add-in's value, and one under another name that names our file
  // in other letters: the first stays, the second is ours.
  ASSERT_FALSE(r.write(kDeveloperKey, "someone-else", "C:\\Other\\Manifest.xml"));
  // Ownership goes by the path and not by the value's name, and letter case does not count, so
  // this entry must go as well.
  ASSERT_FALSE(r.write(kDeveloperKey, "old-id", "c:\\USERS\\u\\appdata\\local\\tolviuz\\TOLVIUZ.XML"));
  ASSERT_FALSE(unregisterAddinIn(r, ours));
  EXPECT_EQ(r.read(Hive::user, kDeveloperKey, id), std::nullopt);
  EXPECT_EQ(r.read(Hive::user, kDeveloperKey, "old-id"), std::nullopt);
  EXPECT_EQ(r.read(Hive::user, kDeveloperKey, "someone-else"), "C:\\Other\\Manifest.xml");
  EXPECT_TRUE(registerAddinIn(r, "", ours)) << "no Id, no value";
  // The value that had to survive is still in the real registry and is cleared here.
  r.remove(kDeveloperKey, "someone-else");
}

TEST(AddinRegistration, AFailedRemovalIsAnError) {
  std::map<std::string, std::string> values{{"id", "C:\\ours.xml"}};
  // The write slot stays empty: calling an empty std::function throws, so an unregister that tried
  // to write would fail the test. The one value listed names our file, which forces a call to the
  // refusing remove.
  Registry fake{
      [&](Hive, const std::string&, const std::string& n) -> std::optional<std::string> {
        auto it = values.find(n);
        if (it == values.end()) return std::nullopt;
        return it->second;
      },
      nullptr,
      [](const std::string&, const std::string& n) -> Status { return Error{"delete " + n + ": refused"}; },
      [&](const std::string&) { return std::vector<std::string>{"id"}; },
  };
  EXPECT_TRUE(unregisterAddinIn(fake, "C:/ours.xml"));
}

TEST(AppPaths, TheEntryNamesAFileThatExists) {
  test::TempDir dir;
  const std::string exe = dir.path() + "/WINWORD.EXE";
  test::writeBytes(exe, "MZ");
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Winword.exe";
  const Registry& r = systemRegistry();
  auto machineWord = r.read(Hive::machine, key, "");
  // A machine entry is preferred to the user's, so one present here would hide the entry written
  // below.
  ASSERT_FALSE(machineWord) << "the test prefix has a Word of its own";
  EXPECT_EQ(appPathIn(r, "Winword.exe"), "");
  // The path is stored in quotes, and appPathIn must return it without them.
  ASSERT_FALSE(r.write(key, "", "\"" + exe + "\""));
  EXPECT_EQ(appPathIn(r, "Winword.exe"), exe);
  Machine m;
  EXPECT_TRUE(wordInstalled(m));
  // This file was never created: an entry alone does not count as an installed Word.
  ASSERT_FALSE(r.write(key, "", dir.path() + "/gone.exe"));
  EXPECT_EQ(appPathIn(r, "Winword.exe"), "");
  EXPECT_FALSE(wordInstalled(m));
  r.remove(key, "");
}

TEST(AppPaths, TheMachineEntryComesFirst) {
  test::TempDir dir;
  std::string a = dir.path() + "/a.exe", b = dir.path() + "/b.exe";
  test::writeBytes(a, "MZ");
  test::writeBytes(b, "MZ");
  // Both files exist and the key is ignored, so only the order in which the hives are asked
  // decides between a and b.
  Registry fake{[&](Hive h, const std::string&, const std::string&) -> std::optional<std::string> {
                  return h == Hive::machine ? a : b;
                },
                nullptr, nullptr, nullptr};
  EXPECT_EQ(appPathIn(fake, "x.exe"), a);
}

}  // namespace
}  // namespace tolvi::syswin
