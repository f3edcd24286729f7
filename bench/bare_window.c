/* The reference for bench/window: a bare webview window of the installer's
 * size showing an empty page whose script calls one bound function; the
 * program ends at that call. The library is loaded at run time from argv[1],
 * as the installer loads it. */
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

typedef void *webview_t;
typedef void (*bind_cb)(const char *id, const char *req, void *arg);

static void ready(const char *id, const char *req, void *arg) {
  (void)id, (void)req, (void)arg;
  _exit(0);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s libwebview.so\n", argv[0]);
    return 2;
  }
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  webview_t (*create)(int, void *) = (webview_t (*)(int, void *))dlsym(lib, "webview_create");
  int (*set_title)(webview_t, const char *) = (int (*)(webview_t, const char *))dlsym(lib, "webview_set_title");
  int (*set_size)(webview_t, int, int, int) = (int (*)(webview_t, int, int, int))dlsym(lib, "webview_set_size");
  int (*bind)(webview_t, const char *, bind_cb, void *) =
      (int (*)(webview_t, const char *, bind_cb, void *))dlsym(lib, "webview_bind");
  int (*set_html)(webview_t, const char *) = (int (*)(webview_t, const char *))dlsym(lib, "webview_set_html");
  int (*run)(webview_t) = (int (*)(webview_t))dlsym(lib, "webview_run");
  if (!create || !set_title || !set_size || !bind || !set_html || !run) {
    fprintf(stderr, "webview: a function is missing\n");
    return 2;
  }
  webview_t w = create(0, NULL);
  if (!w) {
    fprintf(stderr, "webview: no window (no display?)\n");
    return 2;
  }
  set_title(w, "bare");
  set_size(w, 760, 680, 3 /* WEBVIEW_HINT_FIXED, as the installer */);
  bind(w, "ready", ready, NULL);
  set_html(w, "<!doctype html><html><body><script>window.ready()</script></body></html>");
  run(w);
  return 1; /* the window closed before the page called */
}
