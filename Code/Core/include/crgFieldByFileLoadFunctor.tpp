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
        const auto refuseShape = [](unsigned int dimensions, unsigned int components) {
          crgGenericExceptionMacro(DimRepresentationException,
                                   << "Cannot load field. The field file has " << dimensions << " dimensions and "
                                   << components << " components per pixel; expected " << VInputDimensions
                                   << " dimensions and " << VOutputDimensions << " components.");
        };
        // The image IO of the field file's family by our own look at it (a
        // DICOM file, in truth or damaged, is refused by name: GDCM never
        // runs in this process).
        itk::ImageIOBase::Pointer imageIO = chooseImageIO(filePath);

        typename FieldType::Pointer field;
        if (const IsolatedImageFileReader isolated = getIsolatedImageFileReader())
        {
          // The host's reader process checks and decodes the file (no
          // parser or decoder of it runs here); its vectors become the
          // field's here.
          const IsolatedImageFile file = isolated(filePath, true);
          if (file.dimension != VInputDimensions || file.components != VOutputDimensions)
          {
            refuseShape(file.dimension, file.components);
          }
          field = FieldType::New();
          typename FieldType::RegionType region;
          typename FieldType::PointType origin;
          typename FieldType::SpacingType spacing;
          typename FieldType::DirectionType direction;
          for (unsigned int i = 0; i < VInputDimensions; ++i)
          {
            region.SetSize(i, file.size[i]);
            origin[i] = file.origin[i];
            spacing[i] = file.spacing[i];
            for (unsigned int j = 0; j < VInputDimensions; ++j)
            {
              direction[i][j] = file.direction[i * VInputDimensions + j];
            }
          }
          field->SetRegions(region);
          field->SetOrigin(origin);
          field->SetSpacing(spacing);
          field->SetDirection(direction);
          field->Allocate();
          const std::size_t values = region.GetNumberOfPixels() * VOutputDimensions;
          auto* out = reinterpret_cast<typename FieldType::PixelType::ValueType*>(field->GetBufferPointer());
          const auto convert = [&](auto typed) {
            const auto* in = static_cast<decltype(typed)>(file.pixels);
            for (std::size_t i = 0; i < values; ++i)
            {
              out[i] = static_cast<typename FieldType::PixelType::ValueType>(in[i]);
            }
          };
          switch (file.componentType)
          {
            case itk::IOComponentEnum::FLOAT:
              convert(static_cast<const float*>(nullptr));
              break;
            case itk::IOComponentEnum::DOUBLE:
              convert(static_cast<const double*>(nullptr));
              break;
            case itk::IOComponentEnum::CHAR:
              convert(static_cast<const signed char*>(nullptr));
              break;
            case itk::IOComponentEnum::UCHAR:
              convert(static_cast<const unsigned char*>(nullptr));
              break;
            case itk::IOComponentEnum::SHORT:
              convert(static_cast<const short*>(nullptr));
              break;
            case itk::IOComponentEnum::USHORT:
              convert(static_cast<const unsigned short*>(nullptr));
              break;
            case itk::IOComponentEnum::INT:
              convert(static_cast<const int*>(nullptr));
              break;
            case itk::IOComponentEnum::UINT:
              convert(static_cast<const unsigned int*>(nullptr));
              break;
            default:
              crgGenericExceptionMacro(DimRepresentationException,
                                       << "Cannot load field. The field file's vector components are of type "
                                       << itk::ImageIOBase::GetComponentTypeAsString(file.componentType)
                                       << ", which a field does not take.");
          }
        }
        else
        {
          // The header's checks once, on it, below.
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
            refuseShape(io->GetNumberOfDimensions(), io->GetNumberOfComponents());
          }
          if (io != nullptr)
          {
            checkImageIOAllocation(*io, filePath);
          }

          reader->Update();
          field = reader->GetOutput();
          field->DisconnectPipeline();
        }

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
      refuseSpecialImageFile(filePath);
      if (getImageFileFamilyName(filePath) == "unknown")
      {
        raiseReaderException("Cannot create field description. No image io available for field file.");
      }
      itk::ImageIOBase::Pointer io = chooseImageIO(filePath);
      using DescriptorType = FieldRepresentationDescriptor<VDimension>;
      typename DescriptorType::SizeType size;
      typename DescriptorType::PointType origin;
      typename DescriptorType::SpacingType spacing;
      typename DescriptorType::DirectionType direction;
      const auto refuseDimension = [](unsigned int dimension) {
        crgGenericExceptionMacro(DimRepresentationException,
                                 << "Cannot create field description. Invalid dimensionality. Dimension of meta image: "
                                 << dimension << "; expected Dimension: " << VDimension);
      };
      if (const IsolatedImageFileReader isolated = getIsolatedImageFileReader())
      {
        // The header as the host's reader process checks and reads it.
        const IsolatedImageFile file = isolated(filePath, false);
        if (file.dimension != VDimension)
        {
          refuseDimension(file.dimension);
        }
        for (unsigned int i = 0; i < VDimension; ++i)
        {
          spacing[i] = file.spacing[i];
          size[i] = spacing[i] * static_cast<double>(file.size[i]);
          origin[i] = file.origin[i];
          for (unsigned int j = 0; j < VDimension; ++j)
          {
            direction[j][i] = file.direction[j * VDimension + i];
          }
        }
      }
      else
      {
        checkImageFileBeforeReading(filePath, ImageFileReadExtent::HeaderOnly);
        confirmImageIO(*io, filePath);
        io->SetFileName(filePath);
        io->ReadImageInformation();
        if (io->GetNumberOfDimensions() != VDimension)
        {
          refuseDimension(io->GetNumberOfDimensions());
        }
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
