#ifndef VREXREGISTRATIONOBJECTFACTORYHELPERS_H
#define VREXREGISTRATIONOBJECTFACTORYHELPERS_H

// The owners of the module's two core object factories. One static object of
// each lives in its factory's source file: it registers the factory with the
// core object factory when the library loads and removes it again when the
// library unloads (or the process ends).

#include "vrexCRGRegistrationWrapperObjectFactory.h"
#include "vrexRegEvaluationObjectFactory.h"

#include <vrexCoreObjectFactory.h>

namespace vrex
{
  class RegisterCRGRegistrationWrapperObjectFactoryHelper
  {
  public:
    RegisterCRGRegistrationWrapperObjectFactoryHelper()
      : m_Factory(CRGRegistrationWrapperObjectFactory::New())
    {
      CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
    }
    ~RegisterCRGRegistrationWrapperObjectFactoryHelper()
    {
      CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory);
    }
    RegisterCRGRegistrationWrapperObjectFactoryHelper(const RegisterCRGRegistrationWrapperObjectFactoryHelper&) = delete;
    RegisterCRGRegistrationWrapperObjectFactoryHelper& operator=(const RegisterCRGRegistrationWrapperObjectFactoryHelper&) =
      delete;

    CRGRegistrationWrapperObjectFactory::Pointer m_Factory;
  };

  class RegisterRegEvaluationObjectFactoryHelper
  {
  public:
    RegisterRegEvaluationObjectFactoryHelper()
      : m_Factory(RegEvaluationObjectFactory::New())
    {
      CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
    }
    ~RegisterRegEvaluationObjectFactoryHelper() { CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory); }
    RegisterRegEvaluationObjectFactoryHelper(const RegisterRegEvaluationObjectFactoryHelper&) = delete;
    RegisterRegEvaluationObjectFactoryHelper& operator=(const RegisterRegEvaluationObjectFactoryHelper&) = delete;

    RegEvaluationObjectFactory::Pointer m_Factory;
  };
} // namespace vrex

#endif
