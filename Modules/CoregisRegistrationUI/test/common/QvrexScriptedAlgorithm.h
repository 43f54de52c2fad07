/*
 * Tests a job's event handling end to end from one table. eventTableScript() turns the rows into a
 * script, which a test assigns to the algorithm; doDetermineRegistration() builds each event with
 * makeEvent() and sends it, and the signals that reach a JobRecorder are cut back into rows by
 * signalsOfRow() for comparison with the expected lists. While an event is sent, m_Current points
 * at its script entry, and the facet getters answer from that entry. The script therefore has to
 * be filled before the registration is determined and left alone until it ends.
 */
#ifndef QVREX_SCRIPTED_ALGORITHM_H
#define QVREX_SCRIPTED_ALGORITHM_H

// Shared by the registration and frame registration job tests: a small 3D float image algorithm
// (identity result, masked facet) that sends a scripted list of events while it determines its
// registration and then succeeds, gives no registration or throws; a variant with the iterative
// and multi-resolution facets; and the table of events with the signals a job makes of them.

#include "QvrexJobTestSupport.h"

#include "vrexHandOverTestSupport.h"

#include <crgAlgorithmEvents.h>
#include <crgAlgorithmWrapperEvent.h>
#include <crgIterativeAlgorithmInterface.h>
#include <crgMultiResRegistrationAlgorithmInterface.h>

#include <itkEventObject.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrex::testing
{
  using FloatImage3D = itk::Image<float, 3>;

  // Each value selects one event class in makeEvent(), so a new value needs a case there as well.
  enum class EventKind
  {
    Initializing,
    Starting,
    Stopping,
    Stopped,
    Finalizing,
    Finalized,
    Iteration,
    Level,
    Plain,
    Component,
    Wrapper,
    Framework
  };

  /** One scripted event and the facet state the algorithm shows while sending it. */
  struct ScriptedEvent
  {
    EventKind kind;
    std::string comment;
    // Read only through the facets. With false, the facet variant reports iteration 0 whatever the
    // next field holds.
    bool hasIterationCount = true;
    unsigned long iteration = 0;
    // Counted from zero: the table expects level 0 to be shown as "Level #1".
    unsigned int level = 0;
  };

  // What happens after the whole script was sent; the events go out in the same way for every
  // outcome.
  enum class Outcome
  {
    Identity,
    NoRegistration,
    ThrowStandard,
    ThrowOther
  };

  // The caller owns the event. The pointer is to the base class, but the object keeps its concrete
  // type, by which observers tell the kinds apart.
  inline std::unique_ptr<itk::EventObject> makeEvent(EventKind kind, const std::string& comment)
  {
    switch (kind)
    {
      case EventKind::Initializing:
        return std::make_unique<crg::events::InitializingAlgorithmEvent>(nullptr, comment);
      case EventKind::Starting:
        return std::make_unique<crg::events::StartingAlgorithmEvent>(nullptr, comment);
      case EventKind::Stopping:
        return std::make_unique<crg::events::StoppingAlgorithmEvent>(nullptr, comment);
      case EventKind::Stopped:
        return std::make_unique<crg::events::StoppedAlgorithmEvent>(nullptr, comment);
      case EventKind::Finalizing:
        return std::make_unique<crg::events::FinalizingAlgorithmEvent>(nullptr, comment);
      case EventKind::Finalized:
        return std::make_unique<crg::events::FinalizedAlgorithmEvent>(nullptr, comment);
      case EventKind::Iteration:
        return std::make_unique<crg::events::AlgorithmIterationEvent>(nullptr, comment);
      case EventKind::Level:
        return std::make_unique<crg::events::AlgorithmResolutionLevelEvent>(nullptr, comment);
      case EventKind::Plain:
        return std::make_unique<crg::events::AlgorithmEvent>(nullptr, comment);
      case EventKind::Component:
        return std::make_unique<crg::events::RegisterAlgorithmComponentEvent>(nullptr, comment);
      case EventKind::Wrapper:
        // The wrapped event is an iteration event, yet the table expects no signal for this kind:
        // a job must not report the inner event as an iteration of its own.
        return std::make_unique<crg::events::AlgorithmWrapperEvent>(crg::events::AlgorithmIterationEvent(nullptr, comment),
                                                                    nullptr, comment);
      case EventKind::Framework:
        return std::make_unique<crg::core::EventObject>(nullptr, comment);
    }
    // Reached only by a value without a case above. doDetermineRegistration() dereferences the
    // result unchecked, so null must not occur for a scripted kind.
    return nullptr;
  }

  /** The identity algorithm for 3D float images with masks that plays its script on every
   * determination (it always counts as outdated). */
  class ScriptedAlgorithm : public RecordingImageAlgorithm<FloatImage3D, FloatImage3D>,
                            public crg::algorithm::MaskedRegistrationAlgorithmBase<3, 3>
  {
  public:
    using Self = ScriptedAlgorithm;
    using Superclass = RecordingImageAlgorithm<FloatImage3D, FloatImage3D>;
    using Pointer = itk::SmartPointer<Self>;
    static Pointer New() { return newConfiguredAlgorithm<Self>(); }

    std::vector<ScriptedEvent> script;
    Outcome outcome = Outcome::Identity;
    std::string exceptionText;
    // Counts the started determinations, including those that end without a registration or with
    // an exception.
    unsigned int determinations = 0;

    // Without this, a registration that is still up to date could be reused and the script would
    // not be played again.
    bool registrationIsOutdated() const override { return true; }

  protected:
    // The constructor is protected, so the factory function has to be a friend to create the
    // object.
    friend itk::SmartPointer<Self> newConfiguredAlgorithm<Self>();
    ScriptedAlgorithm() = default;

    /** Facet state of the event being sent (read by the facet variant). */
    const ScriptedEvent* m_Current = nullptr;

    bool doDetermineRegistration() override
    {
      ++determinations;
      for (const auto& scripted : script)
      {
        // Set before the event goes out, because observers run inside InvokeEvent() and may query
        // the facets there. It points into the script, so an observer must not change the vector.
        m_Current = &scripted;
        this->InvokeEvent(*makeEvent(scripted.kind, scripted.comment));
      }
      // Cleared before the outcome is handled, so that later facet queries get the defaults (has a
      // count, iteration 0, level 0) and not the state of the last event.
      m_Current = nullptr;
      switch (outcome)
      {
        case Outcome::NoRegistration:
          return false;
        case Outcome::ThrowStandard:
          throw std::runtime_error(exceptionText);
        case Outcome::ThrowOther:
          // An int is not a std::exception, so a handler for that type misses it and only a
          // catch-all, or one for int, gets it.
          throw 42;
        case Outcome::Identity:
          break;
      }
      return Superclass::doDetermineRegistration();
    }
  };

  /** The scripted algorithm with the iterative and multi-resolution facets. */
  class ScriptedFacetAlgorithm : public ScriptedAlgorithm,
                                 public crg::algorithm::facet::IterativeAlgorithmInterface,
                                 public crg::algorithm::facet::MultiResRegistrationAlgorithmInterface
  {
  public:
    using Self = ScriptedFacetAlgorithm;
    using Pointer = itk::SmartPointer<Self>;
    // Hides the inherited New(), which would create an algorithm without the facets.
    static Pointer New() { return newConfiguredAlgorithm<Self>(); }

    // Between events there is no current entry and the answer is true; during an event the script
    // decides.
    bool hasIterationCount() const override { return m_Current == nullptr || m_Current->hasIterationCount; }
    IterationCountType getCurrentIteration() const override { return doGetCurrentIteration(); }
    bool hasMaxIterationCount() const override { return false; }
    IterationCountType getMaxIterations() const override { return 0; }

    DimensionCountType getMovingResolutionDimensions() const override { return 3; }
    DimensionCountType getTargetResolutionDimensions() const override { return 3; }
    // Both schedule getters return the same member, which stays default-constructed because
    // setSchedule() below ignores its arguments.
    const ScheduleType& getMovingSchedule() const override { return m_Schedule; }
    const ScheduleType& getTargetSchedule() const override { return m_Schedule; }
    LevelCountType getResolutionLevels() const override { return 3; }
    bool hasLevelCount() const override { return true; }
    LevelCountType getCurrentLevel() const override { return doGetCurrentLevel(); }

  protected:
    friend itk::SmartPointer<Self> newConfiguredAlgorithm<Self>();
    ScriptedFacetAlgorithm() = default;

    IterationCountType doGetCurrentIteration() const override
    {
      // An iteration number is given only together with a count: the row "iteration without count"
      // scripts 9, but this returns 0, which is also the number its expected signal carries.
      return m_Current != nullptr && m_Current->hasIterationCount ? m_Current->iteration : 0;
    }
    IterationCountType doGetMaxIterations() const override { return 0; }
    void setResolutionLevels(LevelCountType) override {}
    void setSchedule(const ScheduleType&, const ScheduleType&) override {}
    void onScheduleChange(const ScheduleType&, ScheduleType&, const ScheduleType&, ScheduleType&) const override {}
    LevelCountType doGetCurrentLevel() const override { return m_Current != nullptr ? m_Current->level : 0; }

  private:
    ScheduleType m_Schedule;
  };

  /** One row of the event table: the event and the signals it gives with and without facets. */
  struct EventRow
  {
    // Also forms the markers around the row's event, so it has to be unique within the table.
    const char* label;
    ScriptedEvent event;
    std::vector<JobSignal> withFacets;
    std::vector<JobSignal> withoutFacets;
  };

  // The fields left out keep their defaults (false, 0, 0.0), and the comparison checks them too: a
  // status signal with a number would not match.
  inline JobSignal status(const char* text) { return { "Status", text }; }
  inline JobSignal info(const QString& text) { return { "Info", text }; }

  inline const std::vector<EventRow>& eventRows()
  {
    // Built once on the first call; later calls return a reference to the same rows.
    static const std::vector<EventRow> rows = [] {
      // Returns its argument unchanged. It marks rows whose expectation does not depend on the
      // facets; their empty last list is filled in after the table.
      const auto same = [](std::vector<JobSignal> s) { return s; };
      std::vector<EventRow> r;
      r.push_back({ "initializing", { EventKind::Initializing, "" }, same({ status("Initializing algorithm ...") }), {} });
      r.push_back({ "starting", { EventKind::Starting, "go" }, same({ status("Starting algorithm ...") }), {} });
      r.push_back({ "stopping", { EventKind::Stopping, "" }, same({ status("Stopping algorithm ...") }), {} });
      r.push_back({ "stopped without comment", { EventKind::Stopped, "" }, same({ status("Stopped algorithm ...") }), {} });
      // A comment on the stopped event adds a second signal, and the order counts: first the
      // status, then the stopping condition.
      r.push_back({ "stopped with comment",
                    { EventKind::Stopped, "Maximum number of iterations reached" },
                    same({ status("Stopped algorithm ..."),
                           info("Stopping condition: Maximum number of iterations reached") }),
                    {} });
      r.push_back({ "finalizing", { EventKind::Finalizing, "" }, same({ status("Finalizing algorithm and results ...") }), {} });
      r.push_back({ "finalized", { EventKind::Finalized, "" }, same({ status("Finalized algorithm ...") }), {} });
      // Without facets the comment still arrives, but the flag is false and the number 0 in place
      // of true and 7.
      r.push_back({ "iteration with count",
                    { EventKind::Iteration, "value 0.25", true, 7 },
                    { { "Iterated", "value 0.25", true, 7 } },
                    { { "Iterated", "value 0.25", false, 0 } } });
      r.push_back({ "iteration without count",
                    { EventKind::Iteration, "value 0.5", false, 9 },
                    { { "Iterated", "value 0.5", false, 0 } },
                    { { "Iterated", "value 0.5", false, 0 } } });
      r.push_back({ "first level",
                    { EventKind::Level, "shrink 4", true, 0, 0 },
                    { { "Level", "Level #1 shrink 4", true, 1 } },
                    { { "Level", "shrink 4", false, 0 } } });
      // Level index 2 becomes "#3" in the text and 3 in the number. Without facets the prefix is
      // missing and only the comment remains.
      r.push_back({ "third level",
                    { EventKind::Level, "shrink 1", true, 0, 2 },
                    { { "Level", "Level #3 shrink 1", true, 3 } },
                    { { "Level", "shrink 1", false, 0 } } });
      // The literals are split before the "e" because a hex escape takes in every hex digit that
      // follows; unsplit, the "e" would become part of the escape.
      r.push_back({ "other algorithm event (UTF-8 comment)",
                    { EventKind::Plain, "Gr\xc3\xb6\xc3\x9f" "e 3 \xc2\xb5m" },
                    same({ info(QString::fromUtf8("Gr\xc3\xb6\xc3\x9f" "e 3 \xc2\xb5m")) }),
                    {} });
      r.push_back({ "component event", { EventKind::Component, "metric" }, same({ info("metric") }), {} });
      r.push_back({ "wrapped component event", { EventKind::Wrapper, "optimizer step" }, {}, {} });
      r.push_back({ "framework event of no algorithm kind", { EventKind::Framework, "elsewhere" }, {}, {} });
      // Rows without a facet-dependent answer give the same signals with and without facets.
      for (auto& row : r)
      {
        // Iteration and level rows are left out since they state both lists themselves. For
        // "component event" the empty list becomes { Info "metric" }; for the wrapper and
        // framework rows an empty list is copied and stays empty.
        if (row.withoutFacets.empty() && row.event.kind != EventKind::Iteration && row.event.kind != EventKind::Level)
        {
          row.withoutFacets = row.withFacets;
        }
      }
      return r;
    }();
    return rows;
  }

  /** The script of all rows, each enclosed by the markers "<label" and ">label" (plain algorithm
   * events, which a job relays as information). */
  inline std::vector<ScriptedEvent> eventTableScript()
  {
    std::vector<ScriptedEvent> script;
    for (const auto& row : eventRows())
    {
      // Three events per row: for "starting" these are "<starting", the starting event and
      // ">starting". The 15 rows make 45 events.
      script.push_back({ EventKind::Plain, std::string("<") + row.label });
      script.push_back(row.event);
      script.push_back({ EventKind::Plain, std::string(">") + row.label });
    }
    return script;
  }

  /** The signals received between the markers of the row. */
  inline std::vector<JobSignal> signalsOfRow(const JobRecorder& recorder, const EventRow& row)
  {
    const QString open = QString("<") + row.label;
    const QString close = QString(">") + row.label;
    std::vector<JobSignal> result;
    bool inside = false;
    for (const auto& s : recorder.received)
    {
      // Tested before collecting, so the closing marker stays out of the result. A row that gives
      // no signals returns an empty list here.
      if (s.name == "Info" && s.text == close)
      {
        return result;
      }
      if (inside)
      {
        result.push_back(s);
      }
      // Updated after the collecting step, which keeps the opening marker out as well. For
      // "stopped with comment" exactly the status and the information between the markers remain.
      inside = inside || (s.name == "Info" && s.text == open);
    }
    // The closing marker never arrived. The extra entry makes the result differ from an expected
    // empty list, so a lost event is not taken for a row without signals.
    result.push_back({ "marker missing" });
    return result;
  }

  // Has to be in the namespace of JobSignal, so that comparing two vectors of signals finds it by
  // argument-dependent lookup. Progress is compared exactly.
  inline bool operator==(const JobSignal& a, const JobSignal& b)
  {
    return a.name == b.name && a.text == b.text && a.flag == b.flag && a.number == b.number && a.progress == b.progress;
  }

  // Prints the name and then text, flag, number and progress, for example Iterated("value 0.25",
  // 1, 7, 0).
  inline std::ostream& operator<<(std::ostream& os, const JobSignal& s)
  {
    return os << s.name.toStdString() << "(\"" << s.text.toStdString() << "\", " << s.flag << ", " << s.number << ", "
              << s.progress << ")";
  }
} // namespace vrex::testing

#endif
