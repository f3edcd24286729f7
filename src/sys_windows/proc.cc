#include "sys/proc.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "sys_windows/cmdline.h"
#include "sys_windows/wide.h"

namespace tolvi {
namespace syswin {

std::wstring commandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (size_t i = 0; i < args.size(); i++) {
    if (i) line += L' ';
    std::wstring a = widen(args[i]);
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += a;
      continue;
    }
    // Inside quotes a run of backslashes is literal unless a quote follows
    // it: then each one is doubled and the quote escaped.
    line += L'"';
    size_t slashes = 0;
    for (wchar_t c : a) {
      if (c == L'\\') {
        slashes++;
        continue;
      }
      if (c == L'"') line.append(2 * slashes + 1, L'\\');
      else line.append(slashes, L'\\');
      slashes = 0;
      line += c;
    }
    line.append(2 * slashes, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace syswin

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Error spawnError(const std::string& path, DWORD why) {
  int err = syswin::errnoOf(why);
  Error e = sysError("start", path, err);
  e.kind = ErrKind::toolFailed;
  return e;
}

DWORD msLeft(Clock::time_point until) {
  auto left = std::chrono::ceil<milliseconds>(until - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 1 << 30));
}

Handle nul(bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                            OPEN_EXISTING, 0, nullptr));
}

// The folder an open descriptor names, for the child's working folder.
std::wstring folderOf(int dirFd) {
  intptr_t h = _get_osfhandle(dirFd);
  if (h == -1) return {};
  std::wstring buf(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(h), buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED);
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  // The plain form where it is short enough, as CreateProcessW wants it.
  if (buf.starts_with(L"\\\\?\\") && buf.size() < MAX_PATH + 4 && buf.compare(4, 4, L"UNC\\") != 0) buf.erase(0, 4);
  return buf;
}

struct Drain {
  HANDLE pipe;
  std::string out;
};

DWORD WINAPI drainPipe(void* arg) {
  auto* d = static_cast<Drain*>(arg);
  char buf[8192];
  DWORD got;
  while (ReadFile(d->pipe, buf, sizeof buf, &got, nullptr) && got > 0) d->out.append(buf, got);
  return 0;
}

struct Child {
  Handle process, job;
};

// Starts path in a job of its own, which every process it starts joins, so
// that one kill reaches them all.
// With killOnClose the job's processes also end when its last handle closes
// (the installer's end, however it ends).
Result<Child> spawn(const std::string& path, const std::vector<std::string>& args, HANDLE in, HANDLE out,
                    HANDLE err, int dirFd, bool killOnClose) {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return spawnError(path, GetLastError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (killOnClose) limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

  // Only the three handles are inherited, whatever else this process opened.
  HANDLE handles[3] = {in, out, err};
  DWORD count = out == err ? 2 : 3;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attrBuf(size);
  auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  bool listed = InitializeProcThreadAttributeList(attrs, 1, 0, &size) &&
                UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                          count * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  if (listed) si.lpAttributeList = attrs;

  std::wstring app = syswin::sysPath(path), line = syswin::commandLine(args), cwd;
  if (dirFd >= 0) {
    cwd = folderOf(dirFd);
    if (cwd.empty()) return spawnError(path, ERROR_DIRECTORY);
  }
  PROCESS_INFORMATION pi{};
  DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  BOOL ok = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                           cwd.empty() ? nullptr : cwd.c_str(), &si.StartupInfo, &pi);
  DWORD why = GetLastError();
  if (listed) DeleteProcThreadAttributeList(attrs);
  if (!ok) return spawnError(path, why);
  Handle thread(pi.hThread);
  Child c{Handle(pi.hProcess), std::move(job)};
  // In the job before it runs a single instruction, so that nothing it
  // starts escapes the kill.
  if (!AssignProcessToJobObject(c.job.get(), c.process.get())) {
    why = GetLastError();
    TerminateProcess(c.process.get(), 1);
    return spawnError(path, why);
  }
  ResumeThread(thread.get());
  return c;
}

}  // namespace

Result<ProcResult> runTool(const std::string& path, const std::vector<std::string>& args, const ToolRun& how) {
  Clock::time_point until = Clock::now() + how.deadline;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE rd, wr;
  if (!CreatePipe(&rd, &wr, &sa, 0)) return spawnError(path, GetLastError());
  Handle reader(rd), writer(wr);
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  Handle in = nul(false), errSink = how.captureErr ? Handle() : nul(true);
  auto child = spawn(path, args, in.get(), wr, how.captureErr ? wr : errSink.get(), how.dirFd, true);
  writer.reset();  // the child's copy is the only writer left
  if (!child) return child.error();

  // The pipe is read on a thread of its own; the wait below keeps the deadline.
  Drain d{reader.get(), {}};
  Handle drain(CreateThread(nullptr, 0, drainPipe, &d, 0, nullptr));
  if (!drain) {
    TerminateJobObject(child->job.get(), 1);
    return spawnError(path, GetLastError());
  }
  // Its output ends when every process that holds the pipe has ended.
  bool done = WaitForSingleObject(drain.get(), msLeft(until)) == WAIT_OBJECT_0 &&
              WaitForSingleObject(child->process.get(), msLeft(until)) == WAIT_OBJECT_0;
  if (!done) {
    TerminateJobObject(child->job.get(), 1);
    WaitForSingleObject(child->process.get(), INFINITE);
    // A process outside the job that still holds the pipe must not hold us.
    while (WaitForSingleObject(drain.get(), 200) != WAIT_OBJECT_0) CancelSynchronousIo(drain.get());
    return toolTimedOut(path, how.deadline);
  }
  DWORD code = 0;
  GetExitCodeProcess(child->process.get(), &code);
  ProcResult res;
  res.exitCode = static_cast<int>(code);
  res.out = std::move(d.out);
  return res;
}

Status startTool(const std::string& path, const std::vector<std::string>& args, std::chrono::milliseconds deadline) {
  Handle in = nul(false), out = nul(true);
  auto child = spawn(path, args, in.get(), out.get(), out.get(), -1, false);
  if (!child) return child.error();
  auto c = std::make_shared<Child>(std::move(*child));
  std::thread([c, deadline] {
    DWORD ms = static_cast<DWORD>(std::clamp<long long>(deadline.count(), 0, 1LL << 30));
    if (WaitForSingleObject(c->process.get(), ms) != WAIT_OBJECT_0) TerminateJobObject(c->job.get(), 1);
  }).detach();
  return std::nullopt;
}

}  // namespace tolvi
