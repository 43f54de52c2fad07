#ifndef VREXSCENEIO_H
#define VREXSCENEIO_H

#include "vrexSceneSerializationBaseExports.h"

#include <vrexCommon.h>
#include <vrexDataStorage.h>

#include <itkObject.h>

#include <string>
#include <utility>
#include <vector>

namespace vrex
{
// Saves data nodes as a scene directory and loads them back.
//
// A scene is a directory with "index.xml" and one file per data object. The
// index lists, per node, its name, its sources (among the saved nodes), the
// properties of its renderer-independent property list and of its data's
// property list, and the name of its data file. Properties of the kinds
// string, bool, int, unsigned int, float, double and colour are kept, and
// enumerations with their class name, entries and current value; other kinds
// (level windows, lookup tables ...) are left out and come back as the
// defaults the node gets with its data.
//
// Data files are written by the serialiser that ITK's object factory gives
// for "<class>Serializer", walking the data's class hierarchy (own class
// first), and read back with IOUtil::Load. Both first let Plexel process
// pending auto-loads, so that serialisers and readers of auto-load modules
// are known.
//
// Enumerations are recreated by class name through ITK's object factory; a
// class nobody can create, or one that does not know the saved value, comes
// back as a plain EnumerationProperty with the saved entries and value, and
// the loader reports it.
//
// Problems that leave the rest usable (a data object without serialiser, an
// enumeration that comes back plain) are collected in GetReport() and written
// to the platform diagnostics sink. One caller at a time per SceneIO object.
class VREXSCENESERIALIZATIONBASE_EXPORT SceneIO : public itk::Object
{
public:
  vrexClassMacro(SceneIO, itk::Object);
  vrexNewMacro(Self);

  // Writes the nodes (all nodes of storage when nodes is null) into
  // directory, which is created when missing. Source links are taken from
  // storage (none without one). A node whose data has no serialiser, or
  // whose serialiser writes nothing, is reported and left out of the index
  // while the rest is saved; true when every node was saved. An existing
  // "index.xml" is replaced only once the new one is complete. Throws
  // vrex::Exception when there is nothing to save from, or the directory or
  // the index cannot be written.
  bool SaveScene(const DataStorage::SetOfObjects* nodes, const DataStorage* storage, const std::string& directory);

  // Reads the scene in directory and adds its nodes to storage, sources
  // before the nodes derived from them; returns the added nodes in index
  // order. Throws vrex::Exception, and adds nothing, for a missing or damaged
  // index, an unsafe or missing data file name, or a data file that cannot
  // be read.
  DataStorage::SetOfObjects::Pointer LoadScene(const std::string& directory, DataStorage* storage);

  // LoadScene in two halves, for a caller that reads in another thread than
  // the one its storage lives in. ReadScene reads the scene and builds its
  // nodes without a storage (throws as LoadScene does); AddScene adds them
  // to storage, the data with their saved UIDs unless the storage has them
  // already, and returns them in index order.
  struct Scene
  {
    // In index order.
    std::vector<DataNode::Pointer> nodes;
    // Per node, the places of its sources among nodes.
    std::vector<std::vector<std::size_t>> sources;
    // The places of nodes, sources before the nodes derived from them.
    std::vector<std::size_t> order;
    // Per node, the saved UID of its data (empty: none).
    std::vector<std::string> dataUIDs;
    // The data files whose read warned (their paths), each with the
    // warnings of its read in full, in index order.
    std::vector<std::pair<std::string, std::vector<std::string>>> readWarnings;
  };
  Scene ReadScene(const std::string& directory);
  DataStorage::SetOfObjects::Pointer AddScene(const Scene& scene, DataStorage* storage);

  // What the last call reported (one line per problem).
  const std::vector<std::string>& GetReport() const { return m_Report; }
  // The nodes the last SaveScene left out.
  const DataStorage::SetOfObjects* GetFailedNodes() const { return m_FailedNodes; }

  static const char* IndexFileName() { return "index.xml"; }

protected:
  SceneIO();
  ~SceneIO() override;

private:
  SceneIO(const SceneIO&) = delete;
  SceneIO& operator=(const SceneIO&) = delete;

  void Report(const std::string& text);

  std::vector<std::string> m_Report;
  DataStorage::SetOfObjects::Pointer m_FailedNodes;
};
} // namespace vrex

#endif
