#ifndef CRG_IMAGE_REGISTRATION_ALGORITHM_BASE_H
#define CRG_IMAGE_REGISTRATION_ALGORITHM_BASE_H

#include "crgImageRegistrationAlgorithmInterface.h"

#include <itkIndent.h>
#include <itkTimeStamp.h>

#include <ostream>

namespace crg
{
  namespace algorithm
  {
    /** Moving and target image inputs of an image registration algorithm, each with the stamp of
     * its last setting. A secondary base of the algorithm object, not an itk::Object of its own.
     * Setting an image does not mark the algorithm modified; the stamps are compared by the
     * algorithm instead. Not thread-safe: set inputs while the algorithm does not run. */
    template <class TMovingImage, class TTargetImage>
    class ImageRegistrationAlgorithmBase
      : public facet::ImageRegistrationAlgorithmInterface<TMovingImage, TTargetImage>
    {
    public:
      using FacetType = facet::ImageRegistrationAlgorithmInterface<TMovingImage, TTargetImage>;
      using typename FacetType::MovingImageType;
      using typename FacetType::TargetImageType;
      using typename FacetType::MovingImageConstPointer;
      using typename FacetType::TargetImageConstPointer;
      using MTimeType = ::itk::ModifiedTimeType;

      MovingImageConstPointer getMovingImage() const override;
      TargetImageConstPointer getTargetImage() const override;
      /** Setting the stored image again changes nothing. */
      void setMovingImage(const MovingImageType* pMovingImage) override;
      void setTargetImage(const TargetImageType* pTargetImage) override;

      ~ImageRegistrationAlgorithmBase() override;

    protected:
      ImageRegistrationAlgorithmBase();

      virtual void PrintSelf(std::ostream& os, ::itk::Indent indent) const;

      /** Time of the last setting of each image. */
      MTimeType getMovingImageMTime() const;
      MTimeType getTargetImageMTime() const;

    private:
      MovingImageConstPointer _spMovingImage;
      ::itk::TimeStamp _movingImageMTime;
      TargetImageConstPointer _spTargetImage;
      ::itk::TimeStamp _targetImageMTime;
    };
  } // namespace algorithm
} // namespace crg

#include "crgImageRegistrationAlgorithmBase.hxx"

#endif
