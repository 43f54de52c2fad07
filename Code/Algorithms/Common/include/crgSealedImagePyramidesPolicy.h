#ifndef CRG_SEALED_IMAGE_PYRAMIDES_POLICY_H
#define CRG_SEALED_IMAGE_PYRAMIDES_POLICY_H

#include "crgModificationTimeValidator.h"

#include <itkCommand.h>

namespace crg
{
  namespace algorithm
  {
    /** Owns the moving and the target image pyramid of a multi-resolution image algorithm. Sealed:
     * the pyramids are created with the policy and never exchanged, so the change commands the
     * algorithm installs are never invoked and the validators stay at 0. The initialization policy
     * supplies initializeComponent and initializeComponentAfterAssembly for each pyramid. */
    template <class TMovingPyramide, class TTargetPyramide, class TInitializationPolicy>
    class SealedImagePyramidesPolicy : public TInitializationPolicy
    {
    public:
      using MovingImagePyramideType = TMovingPyramide;
      using TargetImagePyramideType = TTargetPyramide;
      using MovingImagePyramidePointer = typename MovingImagePyramideType::Pointer;
      using TargetImagePyramidePointer = typename TargetImagePyramideType::Pointer;
      using MTimeType = ::crg::core::ModificationTimeValidator::MTimeType;

      virtual ~SealedImagePyramidesPolicy() = default;

      SealedImagePyramidesPolicy(const SealedImagePyramidesPolicy&) = delete;
      SealedImagePyramidesPolicy& operator=(const SealedImagePyramidesPolicy&) = delete;

    protected:
      SealedImagePyramidesPolicy()
      {
        _spTargetPyramide = TargetImagePyramideType::New();
        _spMovingPyramide = MovingImagePyramideType::New();
      }

      virtual MTimeType movingPyramideMTime() const { return _movingPyramideMTime.getMTime(); }
      virtual MTimeType targetPyramideMTime() const { return _targetPyramideMTime.getMTime(); }

      /** Run when the algorithm prepares its components. */
      virtual void preparePyramides()
      {
        this->initializeComponent(_spMovingPyramide.GetPointer());
        this->initializeComponent(_spTargetPyramide.GetPointer());
      }

      /** Run when the algorithm has assembled its registration method. */
      virtual void preparePyramidesAfterAssembly()
      {
        this->initializeComponentAfterAssembly(_spMovingPyramide.GetPointer());
        this->initializeComponentAfterAssembly(_spTargetPyramide.GetPointer());
      }

      MovingImagePyramideType* getMovingPyramideInternal() { return _spMovingPyramide.GetPointer(); }
      const MovingImagePyramideType* getMovingPyramideInternal() const { return _spMovingPyramide.GetPointer(); }
      TargetImagePyramideType* getTargetPyramideInternal() { return _spTargetPyramide.GetPointer(); }
      const TargetImagePyramideType* getTargetPyramideInternal() const { return _spTargetPyramide.GetPointer(); }

      ::itk::Command::Pointer _spOnMovingPyramideChange;
      ::itk::Command::Pointer _spOnTargetPyramideChange;

    private:
      ::crg::core::ModificationTimeValidator _movingPyramideMTime;
      ::crg::core::ModificationTimeValidator _targetPyramideMTime;
      MovingImagePyramidePointer _spMovingPyramide;
      TargetImagePyramidePointer _spTargetPyramide;
    };
  } // namespace algorithm
} // namespace crg

#endif
