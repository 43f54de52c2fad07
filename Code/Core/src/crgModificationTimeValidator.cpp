/*
 * Derives a modification time that advances when the watched object changes or is replaced.
 * Changes are detected lazily, by comparing times when getMTime() is called.
 */
#include "crgModificationTimeValidator.h"

namespace crg
{
  namespace core
  {
    ModificationTimeValidator::ModificationTimeValidator() : _watchedObjectMTime(0) {}

    ModificationTimeValidator::ModificationTimeValidator(const WatchedObjectType* pObject)
      : _spWatchedObject(pObject), _watchedObjectMTime(0)
    {
      if (pObject != nullptr)
      {
        _watchedObjectMTime = pObject->GetMTime();
        _timeStamp.Modified();
      }
    }

    ModificationTimeValidator::~ModificationTimeValidator() = default;

    void ModificationTimeValidator::setWatchedObject(const WatchedObjectType* pObject)
    {
      // Setting the same object again must not look like a change.
      if (pObject == _spWatchedObject.GetPointer())
      {
        return;
      }
      _spWatchedObject = pObject;
      if (pObject != nullptr)
      {
        _watchedObjectMTime = pObject->GetMTime();
      }
      // Clearing the object with null also counts as a change.
      _timeStamp.Modified();
    }

    ModificationTimeValidator::MTimeType ModificationTimeValidator::getMTime() const
    {
      if (_spWatchedObject.IsNotNull())
      {
        const MTimeType current = _spWatchedObject->GetMTime();
        // With 10 remembered and the object now at 14, the stamp is renewed once; the next call
        // compares 14 with 14 and returns the same stamp.
        if (current > _watchedObjectMTime)
        {
          _watchedObjectMTime = current;
          _timeStamp.Modified();
        }
      }
      return _timeStamp.GetMTime();
    }
  } // namespace core
} // namespace crg
