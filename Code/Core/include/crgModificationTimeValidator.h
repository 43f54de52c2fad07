#ifndef CRG_MODIFICATION_TIME_VALIDATOR_H
#define CRG_MODIFICATION_TIME_VALIDATOR_H

#include "itkObject.h"
#include "itkTimeStamp.h"

namespace crg
{
  namespace core
  {
    /** A time stamp that follows another object: it advances once per detected
     * change of the watched object's modification time and when the watched
     * object is exchanged. Not thread-safe.
     */
    class ModificationTimeValidator
    {
    public:
      using WatchedObjectType = itk::Object;
      using MTimeType = itk::ModifiedTimeType;

      ModificationTimeValidator();
      explicit ModificationTimeValidator(const WatchedObjectType* pObject);
      ~ModificationTimeValidator();

      ModificationTimeValidator(const ModificationTimeValidator&) = default;
      ModificationTimeValidator& operator=(const ModificationTimeValidator&) = default;

      void setWatchedObject(const WatchedObjectType* pObject);

      MTimeType getMTime() const;

    private:
      itk::SmartPointer<const WatchedObjectType> _spWatchedObject;
      mutable itk::TimeStamp _timeStamp;
      mutable MTimeType _watchedObjectMTime;
    };
  } // namespace core
} // namespace crg

#endif
