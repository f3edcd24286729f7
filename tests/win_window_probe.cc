// Opens the Windows window as the program does and prints what came of it
// (tests/win_window_test.sh runs it under Wine): "window" when one was made,
// else the error's kind (noVcRuntime, noWebView2, other) and text. With
// "alert TEXT" it shows TEXT in the system alert instead.
#include <cstdio>
#include <cstring>

#include "sys/alert.h"
#include "ui/view.h"

int main(int argc, char** argv) {
  using namespace tolvi;
  if (argc == 3 && std::strcmp(argv[1], "alert") == 0) {
    systemAlert("Tolvimar", argv[2]);
    std::puts("alert shown");
    return 0;
  }
  std::string os = hostOS();
  std::printf("os %s\n", os.c_str());
  auto v = newView();
  if (v) {
    std::puts("window");
    return 0;
  }
  const char* kind = v.error().kind == ErrKind::noVcRuntime  ? "noVcRuntime"
                     : v.error().kind == ErrKind::noWebView2 ? "noWebView2"
                                                             : "other";
  std::printf("%s %s\n", kind, v.error().text.c_str());
  return 1;
}
