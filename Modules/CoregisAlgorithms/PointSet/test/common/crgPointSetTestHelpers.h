/*
 * Helpers for testing point set algorithms: they generate input, compute a reference solution and
 * record what an algorithm reports. Point lists are plain vectors that are moved by a known
 * transform and then turned into framework point sets; list order is kept throughout, so index i
 * stays the same point. The Kabsch solution gives an expected motion to compare with a
 * registration result. An observer collects events for comparison as text, and a wrapper turns a
 * thrown exception into a value that can be checked.
 */
#ifndef CRG_POINT_SET_TEST_HELPERS_H
#define CRG_POINT_SET_TEST_HELPERS_H

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmWrapperEvent.h"
#include "crgEventObject.h"
#include "crgExceptionObject.h"
#include "crgFrameworkPointSetType.h"

#include <itkCommand.h>
#include <itkEuler3DTransform.h>
#include <vnl/algo/vnl_svd.h>
#include <vnl/vnl_matrix_fixed.h>

#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace crg
{
  namespace testing
  {
    using PointSetType = ::crg::algorithm::FrameworkPointSetType;
    using PointType = PointSetType::PointType;
    using PointListType = std::vector<PointType>;

    inline PointType makePoint(double x, double y, double z)
    {
      PointType p;
      p[0] = x;
      p[1] = y;
      p[2] = z;
      return p;
    }

    inline PointSetType::Pointer makePointSet(const PointListType& points)
    {
      PointSetType::Pointer spPointSet = PointSetType::New();
      // Identifiers run from 0 without gaps and equal the list index, so two sets made from lists
      // of matching order are paired by identifier.
      for (PointSetType::PointIdentifier i = 0; i < points.size(); ++i)
      {
        spPointSet->SetPoint(i, points[i]);
      }
      return spPointSet;
    }

    inline PointListType randomPoints(std::size_t count, double extent, unsigned int seed)
    {
      // The generator is seeded explicitly, so repeated calls with the same arguments return the
      // same points and a failing test can be repeated.
      std::mt19937 generator(seed);
      std::uniform_real_distribution<double> coordinate(-extent, extent);
      PointListType points;
      for (std::size_t i = 0; i < count; ++i)
      {
        points.push_back(makePoint(coordinate(generator), coordinate(generator), coordinate(generator)));
      }
      return points;
    }

    /** Euler 3D transform (angles in radians, ITK's ZXY order) about the origin. */
    inline ::itk::Euler3DTransform<double>::Pointer makeRigid(double ax, double ay, double az, double tx, double ty,
                                                            double tz)
    {
      auto spTransform = ::itk::Euler3DTransform<double>::New();
      ::itk::Euler3DTransform<double>::ParametersType parameters(6);
      // The order is that of ITK's Euler 3D parameters, angles before translations; swapping the
      // groups would turn lengths into radians.
      parameters[0] = ax;
      parameters[1] = ay;
      parameters[2] = az;
      parameters[3] = tx;
      parameters[4] = ty;
      parameters[5] = tz;
      spTransform->SetParameters(parameters);
      return spTransform;
    }

    // Count and order are kept, so result i is the image of point i and can be compared with it or
    // paired in a fit.
    template <class TTransform>
    PointListType transformPoints(const TTransform& transform, const PointListType& points)
    {
      PointListType result;
      for (const auto& p : points)
      {
        result.push_back(transform.TransformPoint(p));
      }
      return result;
    }

    /** Least-squares rigid motion (rotation R, translation t) with R*from+t ~ to, computed with an
     * SVD of the cross-covariance (Kabsch), independent of ITK's landmark initializer. */
    struct RigidMotion
    {
      vnl_matrix_fixed<double, 3, 3> rotation;
      vnl_vector_fixed<double, 3> translation;

      PointType apply(const PointType& p) const
      {
        vnl_vector_fixed<double, 3> v(p[0], p[1], p[2]);
        vnl_vector_fixed<double, 3> r = rotation * v + translation;
        return makePoint(r[0], r[1], r[2]);
      }
    };

    // Point i of one list must correspond to point i of the other, and both lists must have the
    // same, non-zero length. The centroids are removed first, which separates the rotation from
    // the translation.
    inline RigidMotion kabsch(const PointListType& from, const PointListType& to)
    {
      vnl_vector_fixed<double, 3> cFrom(0.0), cTo(0.0);
      for (std::size_t i = 0; i < from.size(); ++i)
      {
        for (unsigned int d = 0; d < 3; ++d)
        {
          cFrom[d] += from[i][d] / from.size();
          cTo[d] += to[i][d] / to.size();
        }
      }
      vnl_matrix_fixed<double, 3, 3> covariance(0.0);
      for (std::size_t i = 0; i < from.size(); ++i)
      {
        vnl_vector_fixed<double, 3> a(from[i][0] - cFrom[0], from[i][1] - cFrom[1], from[i][2] - cFrom[2]);
        vnl_vector_fixed<double, 3> b(to[i][0] - cTo[0], to[i][1] - cTo[1], to[i][2] - cTo[2]);
        // Sums b * a^T, with the target side first. With covariance = U S V^T the rotation U V^T
        // then leads from the first list to the second; exchanged arguments would yield the
        // inverse rotation.
        covariance += outer_product(b, a);
      }
      vnl_svd<double> svd(covariance.as_ref());
      vnl_matrix_fixed<double, 3, 3> u = svd.U();
      vnl_matrix_fixed<double, 3, 3> v = svd.V();
      vnl_matrix_fixed<double, 3, 3> correction;
      correction.set_identity();
      // A negative determinant means that U V^T is a reflection. Reversing the direction of the
      // smallest singular value, the last one in vnl's descending order, gives the best proper
      // rotation. This can occur with coplanar points, whose smallest singular value is 0 and
      // leaves that sign open.
      if (vnl_det(vnl_matrix_fixed<double, 3, 3>(u * v.transpose())) < 0)
      {
        correction(2, 2) = -1.0;
      }
      RigidMotion motion;
      motion.rotation = u * correction * v.transpose();
      // Makes the centroids coincide. With cFrom = (1, 0, 0), cTo = (0, 3, 0) and a quarter turn
      // about z, the rotated centroid is (0, 1, 0) and the translation becomes (0, 2, 0).
      motion.translation = cTo - motion.rotation * cFrom;
      return motion;
    }

    /** What an observer received: the event's class name and, for framework events, the comment;
     * wrapped component events are counted apart. */
    class EventRecorder : public ::itk::Command
    {
    public:
      using Self = EventRecorder;
      using Pointer = ::itk::SmartPointer<Self>;
      itkNewMacro(Self);

      struct Entry
      {
        std::string name;
        std::string comment;
      };

      std::vector<Entry> entries;
      std::size_t wrapperEvents = 0;
      // Optional hook, called after an entry has been stored; it lets a test act in the middle of
      // a run, at a given event.
      std::function<void(const Entry&)> onEvent;

      void Execute(::itk::Object* caller, const ::itk::EventObject& event) override
      {
        // The cast to a const pointer selects the other overload, so both kinds of caller share
        // one implementation. Without it this function would call itself endlessly.
        Execute(static_cast<const ::itk::Object*>(caller), event);
      }

      void Execute(const ::itk::Object*, const ::itk::EventObject& event) override
      {
        // Tested first, with an early return: wrapped component events are counted but reach
        // neither the entries nor the hook.
        if (dynamic_cast<const ::crg::events::AlgorithmWrapperEvent*>(&event))
        {
          ++wrapperEvents;
          return;
        }
        Entry entry;
        entry.name = event.GetEventName();
        // Plain ITK events carry no comment, so the cast yields null and the entry's comment stays
        // empty.
        if (const auto* pFrameworkEvent = dynamic_cast<const ::crg::core::EventObject*>(&event))
        {
          entry.comment = pFrameworkEvent->getComment();
        }
        entries.push_back(entry);
        if (onEvent)
        {
          // Receives the local copy, so the hook may change or clear the entries without
          // invalidating its argument.
          onEvent(entry);
        }
      }

      /** Names and comments, without state-change events. */
      std::vector<std::string> protocol() const
      {
        std::vector<std::string> result;
        for (const auto& e : entries)
        {
          // State changes are left out of this text form only; they remain in the entries.
          if (e.name == "AlgorithmStateChangeEvent")
          {
            continue;
          }
          result.push_back(e.comment.empty() ? e.name : e.name + ": " + e.comment);
        }
        return result;
      }

    protected:
      // Protected, so that instances come from New() and are reference counted, as ITK expects of
      // a command.
      EventRecorder() = default;
    };

    /** Description and dynamic type of the framework exception that call throws. */
    struct ThrownException
    {
      // Stays false, with the strings empty, if the call returns normally.
      bool thrown = false;
      std::string description;
      std::string location;
      std::string typeName;
    };

    // Catches ITK exceptions and classes derived from them by reference, so the virtual
    // GetNameOfClass reports the dynamic type. Other exceptions pass through to the caller.
    inline ThrownException thrownBy(const std::function<void()>& call)
    {
      ThrownException result;
      try
      {
        call();
      }
      catch (const ::itk::ExceptionObject& e)
      {
        result.thrown = true;
        result.description = e.GetDescription();
        result.location = e.GetLocation();
        result.typeName = e.GetNameOfClass();
      }
      return result;
    }

    inline bool endsWith(const std::string& text, const std::string& tail)
    {
      // The size test comes first because the unsigned subtraction would wrap around for a text
      // shorter than the tail. An empty tail matches every text.
      return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
  } // namespace testing
} // namespace crg

#endif
