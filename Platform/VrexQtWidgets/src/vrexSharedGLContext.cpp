/*
 * Holds the process's one OpenGL context, its offscreen surface and the release callbacks of its
 * users. The context is tried once, on the first MakeCurrent; a failure is remembered and not
 * tried again. A successful Create registers Destroy with Qt, which calls the users' releases at
 * the application's end and then marks the context as gone for good.
 */
#include "vrexSharedGLContext.h"

#include <vrexPlatformDiagnostics.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <map>
#include <memory>

namespace vrex::qt
{
namespace
{
struct Context
{
  // Declared before the context, so that it is destroyed after the context that draws on it.
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLContext> context;
  bool tried = false;
  bool gone = false;
  std::map<const void*, std::function<void()>> users;
};

Context& Shared()
{
  static Context shared;
  return shared;
}

// At the application's end (its post routines run while the platform is
// still there): the users release what they hold, then the context goes.
void Destroy()
{
  Context& shared = Shared();
  // The releases run only with the context current, since OpenGL objects can be freed only then.
  if (shared.context && shared.context->makeCurrent(shared.surface.get()))
  {
    // A release may remove its user: work on a copy.
    const auto users = shared.users;
    for (const auto& user : users)
      if (user.second)
        user.second();
    shared.context->doneCurrent();
  }
  shared.users.clear();
  shared.context.reset();
  shared.surface.reset();
  shared.gone = true;
}

bool Create()
{
  Context& shared = Shared();
  // Set before the application is checked: a call without a QGuiApplication uses up the one
  // attempt, so the application must exist first.
  shared.tried = true;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return false;
  const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  auto surface = std::make_unique<QOffscreenSurface>();
  surface->setFormat(format);
  surface->create();
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(format);
  // Sharing has to be set before create(), which is when it takes effect.
  if (QOpenGLContext* global = QOpenGLContext::globalShareContext())
    context->setShareContext(global);
  if (!surface->isValid() || !context->create() || !context->makeCurrent(surface.get()))
  {
    vrex::platform::Diagnostics::Warning("Render windows stay black: no OpenGL context could be made on this display.");
    return false;
  }
  shared.surface = std::move(surface);
  shared.context = std::move(context);
  qAddPostRoutine(Destroy);
  return true;
}
} // namespace

bool SharedGLContext::MakeCurrent()
{
  Context& shared = Shared();
  if (shared.gone)
    return false;
  // First call: make the context. After a failed attempt: false at once, without a second warning.
  if (!shared.context)
    return !shared.tried && Create();
  if (QOpenGLContext::currentContext() == shared.context.get())
    return true;
  return shared.context->makeCurrent(shared.surface.get());
}

bool SharedGLContext::IsCurrent()
{
  const Context& shared = Shared();
  return shared.context && QOpenGLContext::currentContext() == shared.context.get();
}

bool SharedGLContext::MayDraw()
{
  const Context& shared = Shared();
  // Also true before the first attempt, when failure is not yet known.
  return !shared.gone && (shared.context || !shared.tried);
}

void SharedGLContext::AddUser(const void* user, std::function<void()> release)
{
  // A second call for the same user replaces its earlier callback.
  Shared().users[user] = std::move(release);
}

void SharedGLContext::RemoveUser(const void* user)
{
  Shared().users.erase(user);
}
} // namespace vrex::qt
