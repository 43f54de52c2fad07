/*
 * Gives the parameter tests an algorithm whose whole state can be inspected and whose failures are
 * predictable. The map of values is what the algorithm holds, while compileInfos decides
 * separately what is described to callers and with which type and access, so the two can disagree
 * on purpose. Reads end in doGetProperty and stored writes in doSetProperty, both working on that
 * map. Writes by description first pass the setProperty override, which counts them and refuses
 * one name before the base class sees them.
 */
#ifndef QVREX_PARAMETER_TEST_ALGORITHM_H
#define QVREX_PARAMETER_TEST_ALGORITHM_H

// Test algorithms that register nothing: one without parameter facet, and one
// that has only parameters: one of every type the parameter table handles, one of an unsupported type, a read-only and a
// write-only one, one whose value has another type than its description and
// one whose writes throw. Counts the writes that reach it.

#include <crgMetaProperty.h>
#include <crgMetaPropertyAlgorithmBase.h>
#include <crgRegistrationAlgorithmBase.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrex_test
{
  /** An algorithm without parameter facet. */
  class PlainTestAlgorithm : public crg::algorithm::RegistrationAlgorithmBase
  {
  public:
    using Self = PlainTestAlgorithm;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    unsigned int getMovingDimensions() const override { return 3; }
    unsigned int getTargetDimensions() const override { return 3; }
    AlgorithmType getAlgorithmType() const override { return Analytic; }
    bool isReusable() const override { return true; }
    UIDPointer getUID() const override { return crg::algorithm::UID::New("test", "Plain", "1", "0").GetPointer(); }
    std::string getAlgorithmProfile() const override { return ""; }
    std::string getAlgorithmDescription() const override { return ""; }

  protected:
    // Reports that no registration was determined, so these algorithms serve only for queries
    // about themselves and their parameters.
    bool doDetermineRegistration() override { return false; }
    void configureAlgorithm() override {}
  };

  // The second base is the parameter facet: a dynamic_cast to MetaPropertyAlgorithmBase finds it
  // here but not on the plain class.
  class ParameterTestAlgorithm : public PlainTestAlgorithm, public crg::algorithm::MetaPropertyAlgorithmBase
  {
  public:
    using Self = ParameterTestAlgorithm;
    using Pointer = itk::SmartPointer<Self>;
    // Self and the macro are repeated so that New() creates this class; the inherited New() would
    // create a PlainTestAlgorithm.
    itkNewMacro(Self);

    using MetaPropertyAlgorithmBase::getProperty;
    using MetaPropertyAlgorithmBase::setProperty;

    /** Current values, by name, as the algorithm itself holds them. */
    std::map<std::string, crg::core::MetaPropertyBase::Pointer> values;
    /** Adds the parameter "Extra" to the descriptions. */
    bool withExtra = false;
    /** Calls of setProperty by description. */
    int setCalls = 0;
    /** Reads of a value, by any path. */
    mutable int getCalls = 0;

    bool setProperty(const crg::algorithm::MetaPropertyInfo* pInfo, const crg::core::MetaPropertyBase* pProperty) override
    {
      // Counted before the refusal below, so a write that throws still raises the count.
      ++setCalls;
      if (pInfo != nullptr && pInfo->getName() == "Throwing")
      {
        throw std::runtime_error("the algorithm refuses every value of Throwing");
      }
      return MetaPropertyAlgorithmBase::setProperty(pInfo, pProperty);
    }

    // T must be the type actually held: the cast to a reference throws std::bad_cast otherwise,
    // for example for Get<int>("Scale"), which holds a double. The name must exist, since the
    // result is dereferenced unchecked.
    template <typename T>
    T Get(const std::string& name) const
    {
      const auto property = this->getProperty(name);
      return dynamic_cast<const crg::core::MetaProperty<T>&>(*property).getValue();
    }

  protected:
    ParameterTestAlgorithm()
    {
      using crg::core::MetaProperty;
      values["Flag"] = MetaProperty<bool>::New(true).GetPointer();
      values["Count"] = MetaProperty<int>::New(-3).GetPointer();
      values["Levels"] = MetaProperty<unsigned int>::New(4u).GetPointer();
      // This value and the one for "Iterations" lie outside the 32-bit range, so narrowing to int
      // on the way through a control would change them. They need a 64-bit long.
      values["Offset"] = MetaProperty<long>::New(-5000000000L).GetPointer();
      values["Iterations"] = MetaProperty<unsigned long>::New(10000000000UL).GetPointer();
      // 0.5 and 1.25 are exact in binary, so comparisons after a round trip need no tolerance.
      values["Factor"] = MetaProperty<float>::New(0.5f).GetPointer();
      values["Scale"] = MetaProperty<double>::New(1.25).GetPointer();
      // The literal is split because a hex escape takes every hex digit that follows: joined, the
      // final "e" would become part of \x9f.
      values["Label"] = MetaProperty<std::string>::New("Gr\xc3\xbc\xc3\x9f" "e").GetPointer();
      values["Vector"] = MetaProperty<std::vector<int>>::New({1, 2}).GetPointer();
      values["ReadOnly"] = MetaProperty<int>::New(7).GetPointer();
      values["WriteOnly"] = MetaProperty<double>::New(3.0).GetPointer();
      values["Mismatch"] = MetaProperty<double>::New(9.0).GetPointer();
      values["Throwing"] = MetaProperty<double>::New(1.0).GetPointer();
      // Held from the start but described only with withExtra, so a test can make a parameter
      // appear without adding a value.
      values["Extra"] = MetaProperty<int>::New(11).GetPointer();
    }

    void compileInfos(MetaPropertyVectorType& infos) const override
    {
      using crg::algorithm::MetaPropertyInfo;
      // The type given here is only a claim about the value and is not compared with the map.
      const auto add = [&infos](const char* name, const std::type_info& type, bool readable, bool writable) {
        infos.push_back(MetaPropertyInfo::New(name, type, readable, writable).GetPointer());
      };
      add("Flag", typeid(bool), true, true);
      add("Count", typeid(int), true, true);
      add("Levels", typeid(unsigned int), true, true);
      add("Offset", typeid(long), true, true);
      add("Iterations", typeid(unsigned long), true, true);
      add("Factor", typeid(float), true, true);
      add("Scale", typeid(double), true, true);
      add("Label", typeid(std::string), true, true);
      add("Vector", typeid(std::vector<int>), true, true);
      add("ReadOnly", typeid(int), true, false);
      add("WriteOnly", typeid(double), false, true);
      // Described as int, held as double: reading it throws.
      add("Mismatch", typeid(int), true, true);
      add("Throwing", typeid(double), true, true);
      // Evaluated on each call, so a changed flag shows the next time the descriptions are
      // compiled.
      if (withExtra)
      {
        add("Extra", typeid(int), true, true);
      }
    }

    MetaPropertyPointer doGetProperty(const MetaPropertyNameType& name) const override
    {
      // Counted before the lookup, so reads of unknown names count too. The counter is mutable
      // because this method is const.
      ++getCalls;
      const auto pos = values.find(name);
      return pos == values.end() ? nullptr : pos->second;
    }

    void doSetProperty(const MetaPropertyNameType& name, const crg::core::MetaPropertyBase* pProperty) override
    {
      // The property is shared, not copied: the map refers to the caller's object from now on. The
      // cast is needed because the map holds non-const pointers, and neither name nor type is
      // checked.
      values[name] = const_cast<crg::core::MetaPropertyBase*>(pProperty);
    }
  };

}

#endif
