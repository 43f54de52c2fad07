/*
 * Runs one computation and turns a false return or an exception into the Error signal, so that
 * nothing is thrown into the thread pool.
 */
#include "QvrexDataGenerationJobBase.h"

#include <vrexRunningJobs.h>

#include <exception>

QvrexDataGenerationJobBase::QvrexDataGenerationJobBase()
{
  setAutoDelete(true);
}

QvrexDataGenerationJobBase::~QvrexDataGenerationJobBase() = default;

// Shared by all failure paths; m_LastErrorMessage has to be set before the call.
void QvrexDataGenerationJobBase::EmitError() const
{
  emit Error(QStringLiteral("Error while running computation. Error description: ") +
               QString::fromStdString(m_LastErrorMessage),
             this);
}

void QvrexDataGenerationJobBase::run()
{
  // Listed while it runs, so that a quit can name it; statistics cannot be
  // stopped halfway.
  const vrex::RunningJobs::Registration running("the statistics computation", {});
  m_IsRunning = true;
  try
  {
    m_ComputationSuccessful = RunComputation();
    if (m_ComputationSuccessful)
    {
      emit ResultsAvailable(GetResults(), this);
    }
    else
    {
      EmitError();
    }
  }
  catch (const std::exception& e)
  {
    m_LastErrorMessage = e.what();
    EmitError();
  }
  catch (...)
  {
    m_LastErrorMessage = "Unknown exception";
    EmitError();
  }
  // Cleared only after the signal, so a slot that the job waits for still reads IsRunning() as
  // true.
  m_IsRunning = false;
}
