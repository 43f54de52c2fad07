#ifndef VREXSHAREDGLCONTEXT_H
#define VREXSHAREDGLCONTEXT_H

#include <functional>

namespace vrex::qt
{
// The one OpenGL context in which every render window of the process draws,
// each into frame buffers of its own, on an offscreen surface. One context
// for all windows instead of one per window: a driver compiles its shader
// code per context (with a software rasteriser some 75 ms for each new
// window), and a grid of hundreds of windows would hold hundreds of
// contexts. Made on first use with the default surface format. GUI thread
// only.
class SharedGLContext
{
public:
  // Makes the context current; false where no OpenGL context can be had
  // (no GUI application, a platform or display without OpenGL, or after the
  // application's end). The failure is reported once.
  static bool MakeCurrent();
  static bool IsCurrent();
  // False once making the context has failed (or the application has
  // ended): nothing will be drawn then.
  static bool MayDraw();

  // What a user of the context must release while the context is still
  // current, before the context goes with the application. Called with the
  // context current; a user removes itself when it goes first.
  static void AddUser(const void* user, std::function<void()> release);
  static void RemoveUser(const void* user);
};
} // namespace vrex::qt

#endif
