/*
 * Wraps a newly created data storage in a reference that also carries a label and a default flag.
 * DataStorageService builds both in its constructor and hands out that one reference as the active
 * and as the default one. DataStorageEditorInput carries a reference into an editor, takes its
 * name from the reference's label and delegates equality to it, so that two separately built
 * inputs on one storage count as the same input.
 */
#include "vrexDataStorageEditorInput.h"
#include "vrexDataStorageService.h"

#include <vrexStandaloneDataStorage.h>

namespace vrex
{
namespace
{
class DataStorageReference : public IDataStorageReference
{
  orvaneObjectMacro(vrex::DataStorageReference, IDataStorageReference)

  DataStorageReference(DataStorage* storage, const QString& label, bool isDefault)
    : m_Storage(storage), m_Label(label), m_IsDefault(isDefault)
  {
  }
  DataStorage::Pointer GetDataStorage() const override { return m_Storage; }
  QString GetLabel() const override { return m_Label; }
  bool IsDefault() const override { return m_IsDefault; }

private:
  const DataStorage::Pointer m_Storage;
  const QString m_Label;
  const bool m_IsDefault;
};
} // namespace

IDataStorageReference::~IDataStorageReference() = default;

// Identity is the storage pointer alone: references with different labels or default flags are
// equal if they return the same storage. Null and objects of another type compare unequal.
bool IDataStorageReference::operator==(const orvane::Object* other) const
{
  const auto* reference = dynamic_cast<const IDataStorageReference*>(other);
  return reference != nullptr && reference->GetDataStorage() == GetDataStorage();
}

IDataStorageService::~IDataStorageService() = default;

DataStorageService::DataStorageService(QObject* parent)
  : QObject(parent)
  , m_Default(new DataStorageReference(StandaloneDataStorage::New(), "Default DataStorage", true))
{
}

DataStorageService::~DataStorageService() = default;

IDataStorageReference::Pointer DataStorageService::GetActiveDataStorage() const
{
  return m_Default;
}

IDataStorageReference::Pointer DataStorageService::GetDefaultDataStorage() const
{
  return m_Default;
}

DataStorageEditorInput::DataStorageEditorInput() = default;

DataStorageEditorInput::DataStorageEditorInput(IDataStorageReference::Pointer reference)
  : m_Reference(std::move(reference))
{
}

DataStorageEditorInput::~DataStorageEditorInput() = default;

IDataStorageReference::Pointer DataStorageEditorInput::GetDataStorageReference() const
{
  return m_Reference;
}

QString DataStorageEditorInput::GetName() const
{
  return m_Reference ? m_Reference->GetLabel() : QString("DataStorage");
}

bool DataStorageEditorInput::operator==(const orvane::Object* other) const
{
  const auto* input = dynamic_cast<const DataStorageEditorInput*>(other);
  if (input == nullptr)
    return false;
  // Two inputs without a reference are equal, an input with one and an input without are not. Past
  // this check both pointers are set and can be dereferenced.
  if (!m_Reference || !input->m_Reference)
    return !m_Reference && !input->m_Reference;
  return *m_Reference == input->m_Reference.GetPointer();
}
} // namespace vrex
