#ifndef VREXQTRENDERING_H
#define VREXQTRENDERING_H

class vtkRenderWindow;

namespace vrex
{
class BaseRenderer;
class DataStorage;

namespace qt
{
// The render windows' link to the rendering manager.
void RegisterRenderWindow(vtkRenderWindow* window, BaseRenderer* renderer);
void UnregisterRenderWindow(vtkRenderWindow* window);
void RequestUpdate(vtkRenderWindow* window);
void ForceImmediateUpdate(vtkRenderWindow* window);
bool IsPanningZoomingConstrained();
double GetSelectedTimePoint();
// Fits every registered window to the storage's visible data.
void InitializeViews(const DataStorage* storage);
} // namespace qt
} // namespace vrex

#endif
