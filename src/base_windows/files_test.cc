// base/files.h on Windows, run under Wine and on Windows itself.
#include "base/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/crash_point.h"
#include "base/dynlib.h"
#include "base/line_reader.h"
#include "base/writer.h"
#include "base_windows/link_probe.h"
#include "base_windows/wide.h"

namespace tolvi {
namespace {

// Dereferences the conversion unchecked, so it takes only paths that systemPath can convert. The
// string is a temporary: a c_str() taken from it lasts to the end of the statement, long enough
// for one Win32 call.
std::wstring W(const std::string& s) { return *systemPath(s); }

// Removes path and everything below it, links themselves only.
void removeTree(const std::string& path) {
  // A missing path comes back as a value of kind none, not as an error, so both cases end the walk
  // here.
  auto info = entryInfo(path);
  if (!info || info->kind == EntryKind::none) return;
  // A link has its own kind, so it never gets here: it goes to removeFile below and what it points
  // to stays.
  if (info->kind == EntryKind::folder)
    if (auto list = listDir(path))
      for (const auto& e : *list) removeTree(path + "/" + e.name);
  // Comes after the children, since a folder with entries is not removed. Errors are dropped: one
  // stuck entry leaves its parents behind but does not stop the rest.
  if (info->kind == EntryKind::folder) (void)removeEmptyDir(path);
  else (void)removeFile(path);
}

// A fresh folder below %TEMP% with a Cyrillic name, gone afterwards.
class WinFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t buf[MAX_PATH];
    // The count leaves out the closing null, so buf and n give exactly the path.
    DWORD n = GetTempPathW(MAX_PATH, buf);
    ASSERT_GT(n, 0u);
    std::string tmp = *programPath(std::wstring(buf, n));
    // Windows ends the temp path with a separator; without this the joined names would hold a
    // double slash.
    if (tmp.back() == '/') tmp.pop_back();
    // A Status is true when it holds an error, so ASSERT_FALSE on one means success. Calls that
    // return a value, such as makeFreshDir, are the other way round.
    ASSERT_FALSE(makeDirs(tmp, 0700));  // a fresh Wine prefix may lack it
    // The escapes are UTF-8 bytes. A hex escape runs on while hex digits follow, so the character
    // after the last one must not be such a digit; here the hyphen ends it.
    auto dir = makeFreshDir(tmp + "/\xD1\x82\xD0\xB5\xD1\x81\xD1\x82-");
    ASSERT_TRUE(dir) << dir.error().text;
    dir_ = *dir;
  }
  // Runs after the test body has returned, also after a failed ASSERT, so descriptors kept in its
  // locals are closed by then and do not hold their files.
  void TearDown() override { removeTree(dir_); }

  std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
  // Sorted by bytes, as a listing promises no order. A failed listing gives the same empty result
  // as an empty folder, so only a comparison with a list of names also proves that the folder was
  // read.
  std::vector<std::string> names(const std::string& path) const {
    std::vector<std::string> out;
    if (auto list = listDir(path))
      for (const auto& e : *list) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;
};

TEST_F(WinFiles, WriteFileSafeReplacesWholeAndLeavesNoFreshFile) {
  std::string target = at("\xD0\xB0/b/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt");
  // Neither parent folder exists yet: the write has to make them.
  ASSERT_FALSE(writeFileSafe(target, "one\n", 0644));
  ASSERT_FALSE(writeFileSafe(target, "two\nlines\n", 0644));
  EXPECT_EQ(*readFile(target), "two\nlines\n");  // no "\r\n"
  // The exact list also proves that no temporary file stayed beside the target.
  EXPECT_EQ(names(at("\xD0\xB0/b")), std::vector<std::string>{"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt"});
  // The copies go the same way; a new one never replaces.
  ASSERT_FALSE(copyFileSafe(target, at("copy"), 0644));
  EXPECT_EQ(*readFile(at("copy")), "two\nlines\n");
  auto dir = openDirBelow(dir_, "\xD0\xB0/b");
  ASSERT_TRUE(dir);
  ASSERT_FALSE(copyFileNew(dir->get(), "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", at("new"), 0644));
  // The name copy is taken by the earlier copyFileSafe, so this must fail with EEXIST.
  auto again = copyFileNew(dir->get(), "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", at("copy"), 0644);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->errnum, EEXIST);
  // Strings compare as unsigned bytes, so the Cyrillic name sorts after the ASCII ones. The
  // refused copy has left nothing behind either.
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"copy", "new", "\xD0\xB0"}));
}

TEST_F(WinFiles, ATargetHeldWithoutShareDeleteIsBusyAndKeepsItsBytes) {
  std::string target = at("held.xml");
  ASSERT_FALSE(writeFileSafe(target, "old", 0644));
  // Shares reading only. Replacing or deleting a file needs delete access, which Windows refuses
  // while this handle is open.
  HANDLE h = CreateFileW(W(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto err = writeFileSafe(target, "new", 0644);
  // Closed before the first ASSERT on the result: a failed ASSERT returns at once, and an open
  // handle would keep TearDown from removing the file.
  CloseHandle(h);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrKind::busy) << err->text;
  EXPECT_EQ(err->errnum, EBUSY);
  // The message must name the target the caller asked for.
  EXPECT_NE(err->text.find(target), std::string::npos) << err->text;
  EXPECT_EQ(*readFile(target), "old");
  EXPECT_EQ(names(dir_), std::vector<std::string>{"held.xml"});
}

TEST_F(WinFiles, LongPathsWork) {
  std::string deep = dir_;
  while (deep.size() < 300) deep += "/\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0-0123456789";
  ASSERT_FALSE(writeFileSafe(deep + "/f", "deep", 0644));
  EXPECT_EQ(*readFile(deep + "/f"), "deep");
  // The resolved path must come back in the program's form, with forward slashes and without the
  // prefix that Windows uses for long paths.
  auto real = realPath(deep + "/f");
  ASSERT_TRUE(real) << real.error().text;
  EXPECT_EQ(real->find('\\'), std::string::npos) << *real;
  EXPECT_FALSE(real->starts_with("//?/")) << *real;
}

TEST_F(WinFiles, StaleFreshFilesGoUnlessAWriterHoldsThem) {
  std::string target = at("f");
  // Four cases for the target f: a suffix of eight letters goes, the same but held open stays, one
  // of nine letters is no temporary name and stays, and one that belongs to g is not touched.
  for (const char* n : {"f.tmp-abcdefgh", "f.tmp-heldheld", "f.tmp-abcdefghi", "g.tmp-abcdefgh"})
    ASSERT_FALSE(writeFileSafe(at(n), "x", 0600));
  // As a writer holds its fresh file: open, its deletion not shared.
  HANDLE h = CreateFileW(W(at("f.tmp-heldheld")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  removeStaleTemps(target);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"f.tmp-abcdefghi", "f.tmp-heldheld", "g.tmp-abcdefgh"}));
  // The same by descriptor.
  ASSERT_FALSE(writeFileSafe(at("g.tmp-abcdefgh"), "x", 0600));
  auto dir = openDirBelow(dir_, "");
  ASSERT_TRUE(dir);
  // Now g is the target and its file goes, while the held file of f must outlast this second sweep
  // too.
  removeStaleTempsAt(dir->get(), "g");
  removeStaleTempsAt(dir->get(), "f");
  // Only after both sweeps: closed earlier, the handle would no longer protect f.tmp-heldheld.
  CloseHandle(h);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"f.tmp-abcdefghi", "f.tmp-heldheld"}));
}

TEST_F(WinFiles, RenameNewNeverReplaces) {
  ASSERT_FALSE(writeFileSafe(at("a"), "A", 0644));
  ASSERT_FALSE(writeFileSafe(at("b"), "B", 0644));
  auto err = renameNew(at("a"), at("b"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->errnum, EEXIST);
  EXPECT_EQ(err->kind, ErrKind::exists);
  EXPECT_EQ(*readFile(at("a")), "A");
  EXPECT_EQ(*readFile(at("b")), "B");
  ASSERT_FALSE(renameNew(at("a"), at("c")));
  EXPECT_EQ(*readFile(at("c")), "A");
  // Folders, by descriptor.
  ASSERT_FALSE(makeDirs(at("d1/x"), 0755));
  ASSERT_FALSE(makeDirs(at("d2"), 0755));
  auto top = openDirBelow(dir_, "");
  ASSERT_TRUE(top);
  // d2 is empty, the case in which a POSIX rename would let one folder replace another; here it
  // must be refused.
  err = renameNew(top->get(), "d1", top->get(), "d2", at("d2"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->errnum, EEXIST);
  ASSERT_FALSE(renameNew(top->get(), "d1", top->get(), "d3", at("d3")));
  EXPECT_EQ(names(at("d3")), std::vector<std::string>{"x"});
  // Without the exclusive rename a file moves by a new link and a folder after a look.
  RenameCalls noExclusive{[](int, const char*, int, const char*) {
                            // Stands in for a system without the exclusive rename: the call fails
                            // with ENOSYS, and renameNewWith has to fall back. The link call
                            // beside it is the real one.
                            errno = ENOSYS;
                            return -1;
                          },
                          systemRenameCalls().link};
  ASSERT_FALSE(renameNewWith(noExclusive, top->get(), "c", top->get(), "e", at("e")));
  EXPECT_EQ(*readFile(at("e")), "A");
  // The fallbacks must refuse a taken name as well: first for the file e, then for the folder d3,
  // which cannot be hard linked.
  EXPECT_EQ(renameNewWith(noExclusive, top->get(), "e", top->get(), "b", at("b"))->errnum, EEXIST);
  EXPECT_EQ(renameNewWith(noExclusive, top->get(), "d3", top->get(), "d2", at("d2"))->errnum, EEXIST);
  EXPECT_EQ(*readFile(at("b")), "B");
}

TEST_F(WinFiles, ReadsAreBoundedAndOnlyOfDiskFiles) {
  ASSERT_FALSE(writeFileSafe(at("ten"), "0123456789", 0644));
  // The bound is inclusive: ten bytes pass with a limit of 10, and with 9 the read fails as
  // tooLarge instead of returning a shortened text.
  EXPECT_EQ(*readFileBounded(at("ten"), 10), "0123456789");
  auto over = readFileBounded(at("ten"), 9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, ErrKind::tooLarge);
  EXPECT_EQ(readFileBounded(at("missing")).error().kind, ErrKind::notFound);
  EXPECT_FALSE(readFileBounded(dir_));
  // Device names open from any folder although no disk file is there, and a read from the console
  // could wait for typing.
  EXPECT_FALSE(readFileBounded("NUL"));
  EXPECT_FALSE(readFileBounded("CON"));
  // A pipe with a server that never writes: an error, never a wait.
  HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\tolvi-files-test", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0,
                                 nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(readFileBounded("//./pipe/tolvi-files-test"));
  CloseHandle(pipe);
  EXPECT_EQ(*readFileBelow(at("ten"), dir_, 10), "0123456789");
  EXPECT_EQ(readFileBelow(at("ten"), dir_, 9).error().kind, ErrKind::tooLarge);
}

TEST_F(WinFiles, ListsLooksAndRemoves) {
  ASSERT_FALSE(writeFileSafe(at("dir/file"), "abc", 0644));
  ASSERT_FALSE(makeDir(at("dir/empty"), 0700));
  EXPECT_EQ(makeDir(at("dir/empty"), 0700)->errnum, EEXIST);
  auto dir = openDirBelow(dir_, "dir");
  ASSERT_TRUE(dir);
  // The second listing of one descriptor starts again from the top.
  for (auto list : {listDir(at("dir")), listDirAt(dir->get(), at("dir")), listDirAt(dir->get(), at("dir"))}) {
    ASSERT_TRUE(list);
    // Sorted so that the checks by index hold whatever order the system lists in.
    std::sort(list->begin(), list->end(), [](auto& a, auto& b) { return a.name < b.name; });
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "empty");
    EXPECT_EQ((*list)[0].kind, EntryKind::folder);
    EXPECT_EQ((*list)[1].name, "file");
    EXPECT_EQ((*list)[1].kind, EntryKind::file);
  }
  EXPECT_EQ(listDir(at("nothing")).error().kind, ErrKind::notFound);

  auto byPath = entryInfo(at("dir/file"));
  auto byDir = entryInfoAt(dir->get(), "file", at("dir/file"));
  ASSERT_TRUE(byPath && byDir);
  EXPECT_EQ(byPath->kind, EntryKind::file);
  EXPECT_EQ(byPath->size, 3u);
  EXPECT_TRUE(byPath->mine);
  // Inode and device together identify an entry, so equal values show that the path and the
  // descriptor lead to the same file.
  EXPECT_EQ(byPath->inode, byDir->inode);
  EXPECT_EQ(byPath->device, byDir->device);
  // The look itself succeeds for a missing name; only the kind tells that nothing is there.
  EXPECT_EQ(entryInfo(at("dir/none"))->kind, EntryKind::none);
  EXPECT_EQ(entryInfo(at("dir"))->kind, EntryKind::folder);
  auto self = openInfo(dir->get(), at("dir"));
  ASSERT_TRUE(self);
  EXPECT_EQ(self->inode, entryInfo(at("dir"))->inode);

  auto parent = openParentDir(dir->get(), at("dir"));
  ASSERT_TRUE(parent) << parent.error().text;
  // Compared by identity, not by path text: the parent of dir must be the test's own folder.
  EXPECT_EQ(openInfo(parent->get(), dir_)->inode, entryInfo(dir_)->inode);

  EXPECT_EQ(removeEmptyDir(at("dir"))->kind, ErrKind::exists);
  // The third argument says whether a folder is meant. A file removed as a folder gives ENOTDIR,
  // and the folder removed as a file below fails too.
  EXPECT_EQ(removeAt(dir->get(), "file", true, at("dir/file"))->errnum, ENOTDIR);
  auto notFile = removeAt(dir->get(), "empty", false, at("dir/empty"));
  EXPECT_TRUE(notFile);
  // Windows refuses a plain delete of a read-only file, so the removal has to deal with the
  // attribute itself.
  SetFileAttributesW(W(at("dir/file")).c_str(), FILE_ATTRIBUTE_READONLY);
  auto roErr = removeAt(dir->get(), "file", false, at("dir/file"));
  ASSERT_FALSE(roErr) << roErr->text;
  ASSERT_FALSE(removeAt(dir->get(), "empty", true, at("dir/empty")));
  EXPECT_TRUE(names(at("dir")).empty());
  ASSERT_FALSE(writeFileSafe(at("ro"), "x", 0444));
  SetFileAttributesW(W(at("ro")).c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_FALSE(removeFile(at("ro")));
  EXPECT_EQ(removeFile(at("ro"))->kind, ErrKind::notFound);
}

TEST_F(WinFiles, WalksOpenEveryPartBelowTheFolder) {
  ASSERT_FALSE(writeFileSafe(at("a/b/c/file"), "x", 0644));
  // Receives the path of the part at which a walk failed, not the whole path asked for: for
  // a/missing/c it ends at a/missing.
  std::string stopped;
  auto deep = openDirBelow(dir_, "a/b/c", &stopped);
  ASSERT_TRUE(deep) << deep.error().text;
  auto file = openFileAt(deep->get(), "file", at("a/b/c/file"));
  ASSERT_TRUE(file);
  char buf[8];
  EXPECT_EQ(*readFd(file->get(), buf, sizeof buf, "file"), 1u);
  auto top = openDirBelow(dir_, "a");
  ASSERT_TRUE(top);
  EXPECT_TRUE(openDirAt(top->get(), "b/c"));
  EXPECT_EQ(openDirBelow(dir_, "a/b/c/file", &stopped).error().errnum, ENOTDIR);
  EXPECT_EQ(stopped, at("a/b/c/file"));
  EXPECT_EQ(openDirBelow(dir_, "a/missing/c", &stopped).error().errnum, ENOENT);
  EXPECT_EQ(stopped, at("a/missing"));
  // Refused for the dots alone, although the path would lead back to a folder that exists.
  EXPECT_EQ(openDirBelow(dir_, "a/../a").error().errnum, EINVAL);
  EXPECT_FALSE(openFileAt(top->get(), "b", at("a/b")));  // a folder is no file
  EXPECT_EQ(openDirNoLinks("C:/elsewhere", dir_).error().kind, ErrKind::outsideHome);

  // The last part need not exist: the check is about where the path lies.
  EXPECT_FALSE(checkWithin(at("a/b/not-yet"), dir_));
  EXPECT_EQ(checkWithin("C:/windows", dir_)->kind, ErrKind::outsideHome);
  // True means an error here: a file stands where a folder would be needed.
  EXPECT_TRUE(makeDirs(at("a/b/c/file/under"), 0755));
  EXPECT_EQ(exchangePaths(at("a"), at("a/b"))->kind, ErrKind::unsupported);
}

TEST_F(WinFiles, DescriptorsReadWriteAppendAndLock) {
  {
    auto fd = openAppend(at("log"), 0600);
    ASSERT_TRUE(fd);
    ASSERT_FALSE(writeFd(fd->get(), "one\n", "log"));
    EXPECT_TRUE(tryLock(fd->get()));
    auto other = openAppend(at("log"), 0600);
    ASSERT_TRUE(other);
    // The same process is refused through a second descriptor, so the lock belongs to the open and
    // not to the process.
    EXPECT_FALSE(tryLock(other->get()));
  }
  {
    // The block above has closed both descriptors. This open must keep the first line and write
    // after it.
    auto fd = openAppend(at("log"), 0600);
    ASSERT_TRUE(fd);
    ASSERT_FALSE(writeFd(fd->get(), "two\n", "log"));
    ASSERT_FALSE(syncFd(fd->get(), "log"));
    FdWriter(fd->get()).write("three\n");
  }
  EXPECT_EQ(*readFile(at("log")), "one\ntwo\nthree\n");
  // A folder's lock too, held until its descriptor closes; the folder still opens and lists.
  {
    auto first = openDirBelow(dir_, "");
    ASSERT_TRUE(first);
    ASSERT_TRUE(tryLock(first->get()));
    auto second = openDirBelow(dir_, "");
    ASSERT_TRUE(second);
    EXPECT_FALSE(tryLock(second->get()));
    EXPECT_TRUE(listDirAt(second->get(), dir_));
    ASSERT_FALSE(writeFileSafe(at("in-locked"), "x", 0644));
  }
  // Both descriptors closed with the block, which freed the lock.
  auto again = openDirBelow(dir_, "");
  EXPECT_TRUE(tryLock(again->get()));
  {
    auto fd = openAppend(at("log"), 0600);
    // Four bytes are exactly "one\n", so the reader finds one line and then the end.
    ASSERT_FALSE(truncateFd(fd->get(), 4, "log"));
    LineReader lines(fd->get());
    std::string line;
    EXPECT_EQ(lines.readLine(line), LineReader::Got::line);
    EXPECT_EQ(line, "one\n");
    EXPECT_EQ(lines.readLine(line), LineReader::Got::end);
  }
  // A pipe whose writer has gone ends the lines.
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  // The descriptor takes over the handle: _close closes both, and a CloseHandle as well would be a
  // second close.
  int rfd = _open_osfhandle(reinterpret_cast<intptr_t>(r), _O_RDONLY);
  int wfd = _open_osfhandle(reinterpret_cast<intptr_t>(w), 0);
  ASSERT_FALSE(writeFd(wfd, "typed\nlast", "pipe"));
  // Must come before the reads: while a writer is open, the reader would wait for more after
  // "last" instead of seeing the end.
  _close(wfd);
  LineReader lines(rfd);
  std::string line;
  EXPECT_EQ(lines.readLine(line), LineReader::Got::line);
  EXPECT_EQ(line, "typed\n");
  EXPECT_EQ(lines.readLine(line), LineReader::Got::line);
  // A line keeps its newline, and a last one without it still counts as a line.
  EXPECT_EQ(line, "last");
  EXPECT_EQ(lines.readLine(line), LineReader::Got::end);
  _close(rfd);
}

// C:\links holds dirlink (a link to the folder target) and filelink (a link
// to target\f), made by whoever runs the tests: unix links under Wine, a
// junction and a symbolic link on Windows. Wine shows the folder link as a
// reparse point but not the file link, and follows both whatever the flags
// of an open: the file link's look is injected, as Windows itself gives it.
constexpr const char* kLinks = "C:/links";

class WinLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetFileAttributesW(L"C:\\links\\dirlink") == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "no link fixture at C:\\links";
    // The source is global, so the previous one is kept for TearDown. An invalid result passes
    // unchanged: it has every bit set and must still read as a failure.
    before_ = setAttributeSource([](const wchar_t* path) {
      DWORD a = GetFileAttributesW(path);
      std::wstring_view p = path;
      return a != INVALID_FILE_ATTRIBUTES && p.ends_with(L"\\filelink") ? a | FILE_ATTRIBUTE_REPARSE_POINT : a;
    });
  }
  // Runs after a skip as well; before_ is then still null.
  void TearDown() override { setAttributeSource(before_); }
  AttributeSource before_ = nullptr;
  static std::string at(const std::string& rel) { return std::string(kLinks) + "/" + rel; }
  // Returns void because ASSERT needs that; a failure here leaves this helper but not the calling
  // test. The error must name the link itself, not the longer path that went through it.
  static void isLinkError(const Status& err, const std::string& link) {
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind, ErrKind::refusedLink) << err->text;
    EXPECT_EQ(err->errnum, ELOOP);
    EXPECT_EQ(err->link, link);
  }
};

TEST_F(WinLinks, NoLinkIsFollowedBelowTheRoot) {
  isLinkError(checkNoLinks(at("dirlink/sub/x"), kLinks), at("dirlink"));
  isLinkError(checkNoLinks(at("filelink"), kLinks), at("filelink"));
  EXPECT_FALSE(checkNoLinks(at("target/f"), kLinks));
  // Parts that do not exist pass, as the check looks for links only.
  EXPECT_FALSE(checkNoLinks(at("real/not-yet/x"), kLinks));

  auto dir = openDirNoLinks(at("dirlink/sub"), kLinks);
  ASSERT_FALSE(dir);
  isLinkError(dir.error(), at("dirlink"));
  auto read = readFileBelow(at("filelink"), kLinks);
  ASSERT_FALSE(read);
  isLinkError(read.error(), at("filelink"));
  read = readFileBelow(at("dirlink/f"), kLinks);
  ASSERT_FALSE(read);
  isLinkError(read.error(), at("dirlink"));
  // The counterpart of the refusals above: filelink and dirlink/f lead to this same file, which
  // reads normally by its own path.
  EXPECT_EQ(*readFileBelow(at("target/f"), kLinks), "secret\n");

  auto top = openDirBelow(kLinks, "");
  ASSERT_TRUE(top);
  EXPECT_EQ(openDirAt(top->get(), "dirlink/sub").error().errnum, ELOOP);
  EXPECT_EQ(openFileAt(top->get(), "filelink", at("filelink")).error().errnum, ELOOP);
  EXPECT_EQ(copyFileSafe(at("filelink"), at("real/copy"), 0644)->errnum, ELOOP);
  isLinkError(writeFileSafe(at("dirlink/sub/new"), "x", 0644, kLinks), at("dirlink"));
  // Asks Windows directly in the link's target, where the file would have landed had the write
  // followed dirlink.
  EXPECT_EQ(GetFileAttributesW(L"C:\\links\\target\\sub\\new"), INVALID_FILE_ATTRIBUTES);

  EXPECT_EQ(entryInfo(at("dirlink"))->kind, EntryKind::link);
  EXPECT_EQ(entryInfoAt(top->get(), "filelink", at("filelink"))->kind, EntryKind::link);
  auto list = listDirAt(top->get(), kLinks);
  ASSERT_TRUE(list);
  // The listing is the folder's own, not injected: the folder link alone shows under Wine.
  auto dirlink = std::find_if(list->begin(), list->end(), [](auto& e) { return e.name == "dirlink"; });
  ASSERT_NE(dirlink, list->end());
  EXPECT_EQ(dirlink->kind, EntryKind::link);
}

TEST(WinBase, TheCrashPointEndsTheProcessAtOnce) {
  // This style starts the test program anew for the child instead of forking in the middle of a
  // process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The code must be exactly 9; the empty pattern accepts whatever the child prints.
  EXPECT_EXIT(stopNow(), ::testing::ExitedWithCode(9), "");
}

TEST(WinBase, LibrariesLoadByNameAndLookUpFunctions) {
  // The names are tried in turn: the first does not exist, so the load must go on to the second.
  DynLib kernel{"no-such-library.dll", "kernel32.dll"};
  ULONGLONG (*tick)() = nullptr;
  kernel.get(tick, "GetTickCount64");
  ASSERT_TRUE(kernel.ok());
  EXPECT_GT(tick(), 0u);
  void (*none)() = nullptr;
  kernel.get(none, "NoSuchFunction");
  // One failed lookup turns ok() false for the whole object, so it is worth asking only after the
  // last get.
  EXPECT_FALSE(kernel.ok());
  EXPECT_FALSE(DynLib{"no-such-library.dll"}.ok());
}

}  // namespace
}  // namespace tolvi
