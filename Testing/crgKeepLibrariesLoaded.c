/* Preloaded into the render-window test programs of a sanitizer build: every
 * dlclose is a no-op, so the OpenGL driver (Mesa's GLX and DRI libraries) and
 * Qt's platform plug-ins, which the process unloads at exit, stay mapped. What
 * they allocate stays reachable from their globals, and a leak that is left
 * names the library it came from instead of an unknown module. */
#include <dlfcn.h>

int dlclose(void* handle)
{
  (void)handle;
  return 0;
}
