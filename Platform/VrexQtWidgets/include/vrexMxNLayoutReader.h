#ifndef VREXMXNLAYOUTREADER_H
#define VREXMXNLAYOUTREADER_H

#include "vrexQtWidgetsExports.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vrex
{
// The layout file of the MxN multi-widget, read and checked before any
// window changes (the format is described at QvrexMxNMultiWidget). Counts
// and places are whole numbers in their range as written (a count that
// would wrap in an int is refused, not shortened), view directions one of
// "axial", "sagittal", "coronal", "3d" in any case ("3D", "Axial"), node
// names strings, and a file holds
// one JSON object and nothing after it but white space. Any thread.
class VREXQTWIDGETS_EXPORT MxNLayoutReader
{
public:
  static constexpr int MaximumExtent = 16;

  struct Window
  {
    // A QvrexRenderWindow::LayoutIndex.
    int viewDirection = 0;
    std::vector<std::string> nodes;
  };

  struct Layout
  {
    int rows = 0;
    int columns = 0;
    // rows x columns windows, row by row.
    std::vector<Window> windows;
  };

  // The description as a layout; false with the reason otherwise.
  static bool Interpret(const nlohmann::json& description, Layout& layout, std::string& error);
  // The text of a layout file: one JSON object with nothing but white space
  // after it, and a layout that Interpret accepts.
  static bool Parse(const std::string& text, nlohmann::json& description, Layout& layout, std::string& error);
  // The file read and parsed; the reason then names the file.
  static bool ReadFile(const std::string& fileName, nlohmann::json& description, Layout& layout, std::string& error);
};
} // namespace vrex

#endif
