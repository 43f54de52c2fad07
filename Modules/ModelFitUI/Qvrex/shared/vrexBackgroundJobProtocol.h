#ifndef VREX_BACKGROUND_JOB_PROTOCOL_H
#define VREX_BACKGROUND_JOB_PROTOCOL_H

// What the fit job and the description job share, header-only so that
// libVrexModelFitUI and libVrexPharmacokineticsUI use it without linking each
// other: the translation of a generator's events into the job's progress and
// status signals, and the guarded run that turns every failure into one Error
// and ends with Finished(). Each job keeps its own signals; TJob needs the
// public signals JobProgress(double), JobStatusChanged(QString),
// Error(QString) and Finished(). Also the registration of the signals'
// argument types, which both libraries do for the result vector.

#include <itkEventObject.h>
#include <itkObject.h>

#include <QMetaType>
#include <QString>

#include <exception>

namespace vrex
{
  namespace backgroundJob
  {
    /** The status texts of a generator's initialize, start and end events. */
    struct EventTexts
    {
      const char* initializing;
      const char* started;
      const char* finished;
    };

    /** Emits the job signal of the event, first match wins: progress (the
     * generator's progress at this moment; nothing when the caller is no
     * TGenerator), initialize, start, end. Other events are ignored. */
    template <class TGenerator, class TJob>
    void ForwardGeneratorEvent(TJob* job, itk::Object* caller, const itk::EventObject& event, const EventTexts& texts)
    {
      if (itk::ProgressEvent().CheckEvent(&event))
      {
        if (const auto* generator = dynamic_cast<const TGenerator*>(caller))
        {
          Q_EMIT job->JobProgress(generator->GetProgress());
        }
      }
      else if (itk::InitializeEvent().CheckEvent(&event))
      {
        Q_EMIT job->JobStatusChanged(QString::fromLatin1(texts.initializing));
      }
      else if (itk::StartEvent().CheckEvent(&event))
      {
        Q_EMIT job->JobStatusChanged(QString::fromLatin1(texts.started));
      }
      else if (itk::EndEvent().CheckEvent(&event))
      {
        Q_EMIT job->JobStatusChanged(QString::fromLatin1(texts.finished));
      }
    }

    /** Runs the steps under one guard: a std::exception emits Error(errorPrefix
     * + what() read as Latin-1), anything else Error(unknownError), and the
     * steps left are skipped. Finished() is emitted in every case, last. */
    template <class TJob, class TSteps>
    void RunGuarded(TJob* job, TSteps&& steps, const char* errorPrefix, const char* unknownError) noexcept
    {
      try
      {
        steps();
      }
      catch (const std::exception& e)
      {
        Q_EMIT job->Error(QString::fromLatin1(errorPrefix) + QString::fromLatin1(e.what()));
      }
      catch (...)
      {
        Q_EMIT job->Error(QString::fromLatin1(unknownError));
      }
      Q_EMIT job->Finished();
    }

    /** Registers T under the name unless the name is known already: both UI libraries register the
     * result vector, and a second registration of a name as another type would only warn. */
    template <class T>
    void RegisterMetaTypeOnce(const char* name)
    {
      if (QMetaType::type(name) == QMetaType::UnknownType)
      {
        qRegisterMetaType<T>(name);
      }
    }
  } // namespace backgroundJob
} // namespace vrex

#endif
