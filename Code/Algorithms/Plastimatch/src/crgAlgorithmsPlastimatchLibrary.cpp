// Anchors the library so that it exists before its first class.
namespace crg
{
  void AlgorithmsPlastimatchLibraryAnchor() {}
}
