#include <cstdio>
#include <string>
#include <vector>

#include "base/writer.h"
#include "main/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tolvi::FdWriter out(1);
  return tolvi::run(argv[0], args, 0, out);
}
