/* The reference for bench/windows: a bare Windows console program that prints
 * one line, as `tolvimar-setup.exe --version` does, and ends. Built with
 * SAME_DLLS it also imports every DLL the installer imports (never calling
 * them), so that Wine's loading of those DLLs can be told from the
 * installer's own start. */
#include <stdio.h>
#ifdef SAME_DLLS
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <winhttp.h>
#include <wtsapi32.h>
#include <xmllite.h>
#endif

int main(int argc, char **argv) {
  (void)argv;
#ifdef SAME_DLLS
  if (argc < 0) {  // never true: only the imports matter
    RegCloseKey(0), GetStockObject(0), CommandLineToArgvW(0, 0), PathIsRelativeW(0), GetDesktopWindow();
    WinHttpCloseHandle(0), WTSFreeMemory(0), CoUninitialize(), CreateXmlReader(0, 0, 0);
  }
#else
  (void)argc;
#endif
  fputs("1.0.0\n", stdout);
  return 0;
}
