#include <string>
#include <vector>

#include "base/crash_point.h"
#include "base/writer.h"
#include "main/run.h"
#include "sys/host.h"

int main(int argc, char** argv, char** envp) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The one place the process's environment is read; everything below asks m.
  tolvi::Machine m = tolvi::hostMachine(envp);
  tolvi::armCrashPoint(m.getenv("TOLVI_STOP_AT"));
  tolvi::FdWriter out(1);
  return tolvi::run(argv[0], args, 0, out, m);
}
