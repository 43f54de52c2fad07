#ifndef CRG_FIELD_BY_FILE_LOAD_FUNCTOR_TPP
#define CRG_FIELD_BY_FILE_LOAD_FUNCTOR_TPP

#include "crgFieldByFileLoadFunctor.h"

#include "crgDimRepresentationException.h"
#include "crgExceptionObject.h"
#include "crgImageFileGuard.h"
#include "crgLogbook.h"
#include "crgNULLVectorAwareLinearInterpolateImageFunction.h"

#include "itkImageFileReader.h"
#include "itksys/SystemTools.hxx"

#include <sstream>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFileLoadFunctorHelper<VInputDimensions, VOutputDimensions>::generate(
        const std::string& filePath, const InFieldRepresentationType*) -> TransformPointer
      {
        using ReaderType = itk::ImageFileReader<FieldType>;
        // The image IO of the field file's family by our own look at it (a
        // DICOM file, in truth or damaged, is refused by name: GDCM never
        // runs in this process); the header's checks once, on it, below.
        itk::ImageIOBase::Pointer imageIO = chooseImageIO(filePath);
        checkImageFileBeforeHeader(filePath);
        confirmImageIO(*imageIO, filePath);
        typename ReaderType::Pointer reader = ReaderType::New();
        reader->SetImageIO(imageIO);
        reader->SetFileName(filePath);
        reader->UpdateOutputInformation();

        // ITK would silently read a field of another dimension or a scalar
        // image into the vector field type; refuse such files instead.
        const itk::ImageIOBase* io = reader->GetImageIO();
        if (io != nullptr && (io->GetNumberOfDimensions() != VInputDimensions ||
                              io->GetNumberOfComponents() != VOutputDimensions))
        {
          crgGenericExceptionMacro(DimRepresentationException,
                                   << "Cannot load field. The field file has " << io->GetNumberOfDimensions()
                                   << " dimensions and " << io->GetNumberOfComponents()
                                   << " components per pixel; expected " << VInputDimensions << " dimensions and "
                                   << VOutputDimensions << " components.");
        }
        if (io != nullptr)
        {
          checkImageIOAllocation(*io, filePath);
        }

        reader->Update();
        typename FieldType::Pointer field = reader->GetOutput();
        field->DisconnectPipeline();

        TransformPointer transform = TransformType::New();
        transform->SetDisplacementField(field);
        return transform;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>::FieldByFileLoadFunctor(
        const std::string& filePath, const InFieldRepresentationType* inFieldRepresentation)
        : Superclass(inFieldRepresentation), _fieldFilePath(filePath)
      {
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>::New(
        const std::string& filePath, const InFieldRepresentationType* inFieldRepresentation) -> Pointer
      {
        Pointer functor = new Self(filePath, inFieldRepresentation);
        functor->UnRegister();
        return functor;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      ::itk::LightObject::Pointer FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>::CreateAnother() const
      {
        ::itk::LightObject::Pointer another = Self::New(_fieldFilePath, this->getInFieldRepresentation()).GetPointer();
        return another;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      const std::string& FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>::getFieldFilePath() const
      {
        return _fieldFilePath;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>::generateTransform() const
        -> TransformModelPointer
      {
        if (this->GetDebug())
        {
          crgLogbookInfoObjMacro(<< "Generate field by file loading. File name: " << _fieldFilePath);
        }

        typename FieldTransformType::Pointer transform;
        try
        {
          transform = FieldByFileLoadFunctorHelper<VInputDimensions, VOutputDimensions>::generate(
            _fieldFilePath, this->getInFieldRepresentation());
        }
        catch (itk::ExceptionObject& e)
        {
          e.SetDescription("Error in FieldByFileLoadFunctor while loading field. File name: " + _fieldFilePath +
                           ". Description: " + e.GetDescription());
          throw;
        }
        catch (const std::exception& e)
        {
          crgGenericDefaultExceptionMacro(<< "Error in FieldByFileLoadFunctor while loading field. File name: "
                                          << _fieldFilePath << ". Description: " << e.what());
        }
        catch (...)
        {
          crgGenericDefaultExceptionMacro(<< "Unknown error in FieldByFileLoadFunctor while loading field. File name: "
                                          << _fieldFilePath);
        }

        using InterpolatorType =
          itk::crg::NULLVectorAwareLinearInterpolateImageFunction<typename FieldTransformType::DisplacementFieldType,
                                                                  double>;
        typename InterpolatorType::Pointer interpolator = InterpolatorType::New();
        const NullPointType nullPoint = this->getNullPoint();
        const bool useNullPoint = this->getNullPointUsage();
        interpolator->SetUseNullVector(useNullPoint);
        typename InterpolatorType::NullVectorType nullVector;
        for (unsigned int i = 0; i < VOutputDimensions; ++i)
        {
          nullVector[i] = nullPoint[i];
        }
        interpolator->SetNullVector(nullVector);

        transform->SetInterpolator(interpolator);
        transform->SetUseNullPoint(useNullPoint);
        transform->SetNullPoint(nullPoint);
        return transform.GetPointer();
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void FieldByFileLoadFunctor<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                                 itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "File path: " << _fieldFilePath << std::endl;
      }
    } // namespace functors

    template <unsigned int VDimension>
    typename FieldRepresentationDescriptor<VDimension>::Pointer createFieldRepresentationOfMetaImageFile(
      const std::string& filePath)
    {
      // The file-reader exceptions are the toolkit's class, filled and logged
      // the framework's way.
      const auto raiseReaderException = [&filePath](const char* text) {
        std::ostringstream message;
        message << "Exception: " << text << std::endl << "Filename = " << filePath;
        const std::string description = message.str();
        itk::ImageFileReaderException exception(__FILE__, __LINE__, description.c_str(), "unkown");
        logThrownException(exception);
        throw exception;
      };

      if (!itksys::SystemTools::FileExists(filePath))
      {
        raiseReaderException("The file doesn't exist. Cannot create field description.");
      }
      if (getImageFileFamilyName(filePath) == "unknown")
      {
        raiseReaderException("Cannot create field description. No image io available for field file.");
      }
      itk::ImageIOBase::Pointer io = chooseImageIO(filePath);
      checkImageFileBeforeReading(filePath, ImageFileReadExtent::HeaderOnly);
      confirmImageIO(*io, filePath);
      io->SetFileName(filePath);
      io->ReadImageInformation();
      if (io->GetNumberOfDimensions() != VDimension)
      {
        crgGenericExceptionMacro(DimRepresentationException,
                                 << "Cannot create field description. Invalid dimensionality. Dimension of meta image: "
                                 << io->GetNumberOfDimensions() << "; expected Dimension: " << VDimension);
      }

      using DescriptorType = FieldRepresentationDescriptor<VDimension>;
      typename DescriptorType::SizeType size;
      typename DescriptorType::PointType origin;
      typename DescriptorType::SpacingType spacing;
      typename DescriptorType::DirectionType direction;
      for (unsigned int i = 0; i < VDimension; ++i)
      {
        spacing[i] = io->GetSpacing(i);
        size[i] = spacing[i] * static_cast<double>(io->GetDimensions(i));
        origin[i] = io->GetOrigin(i);
        const std::vector<double> axis = io->GetDirection(i);
        for (unsigned int j = 0; j < VDimension; ++j)
        {
          direction[j][i] = axis[j];
        }
      }
      // Header values come from outside; they must describe a usable grid.
      DescriptorType::validateGeometry(size, origin, spacing, direction);

      typename DescriptorType::Pointer descriptor = DescriptorType::New();
      descriptor->setSpacing(spacing);
      descriptor->setSize(size);
      descriptor->setOrigin(origin);
      descriptor->setDirection(direction);
      return descriptor;
    }
  } // namespace core
} // namespace crg

#endif
