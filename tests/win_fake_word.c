/* A stand-in for Word in the Windows end-to-end tests: built as WINWORD.EXE,
   it only has to be there in the process list; it ends when killed, or after
   the seconds given (120 unless given), so a failed test leaves nothing behind. */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 120;
  Sleep((DWORD)seconds * 1000);
  return 0;
}
