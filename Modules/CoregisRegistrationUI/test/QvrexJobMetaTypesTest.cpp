// The types the jobs' queued signals carry are known to Qt as soon as the library is loaded,
// before any job exists or any connection is made.
#include "QvrexRegistrationJob.h"

#include <QMetaType>

#include <gtest/gtest.h>

TEST(QvrexJobMetaTypes, AreRegisteredWhenTheLibraryIsLoaded)
{
  // Referencing the library keeps it linked; no job is created.
  ASSERT_NE(QvrexRegistrationJob::staticMetaObject.className(), nullptr);
  for (const char* name : { "vrex::CRGRegistrationWrapper::Pointer", "const QvrexRegistrationJob*",
                            "vrex::BaseData::Pointer", "const QvrexMappingJob*", "vrex::Image::Pointer",
                            "const QvrexFramesRegistrationJob*" })
  {
    EXPECT_NE(QMetaType::type(name), 0) << name;
  }
  EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("vrex::CRGRegistrationWrapper::Pointer")),
            static_cast<int>(sizeof(vrex::CRGRegistrationWrapper::Pointer)));
}
