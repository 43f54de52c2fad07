#ifndef VREXMXNMULTIWIDGETEDITORPREFERENCEKEYS_H
#define VREXMXNMULTIWIDGETEDITORPREFERENCEKEYS_H

// The keys of the editor's preferences node, read by the editor and written by
// its preference page.
namespace vrex::mxneditor
{
  inline constexpr const char* ConstrainedKey = "Use constrained zooming and panning";
  inline constexpr const char* LevelWindowKey = "Show level/window widget";
  inline constexpr const char* PacsKey = "PACS like mouse interaction";
  inline constexpr const char* ColormapKey = "Render window widget colormap";
  inline constexpr const char* DecorationsKey = "Render window individual decorations";
  inline constexpr const char* CrosshairGapKey = "crosshair gap size";
} // namespace vrex::mxneditor

#endif
