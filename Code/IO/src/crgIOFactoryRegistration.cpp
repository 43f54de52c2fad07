// Registers ITK's image file formats with ITK's object factory when libCRGIO
// is loaded, so that every reader of the library (and every ITK reader in the
// hosting process) finds them without further set-up.
#include "itkMacro.h"

namespace itk
{
  // Per-format registration functions of ITK's IO modules. Each registers its
  // factory once per process, however often it is called, so hosts that
  // register the same formats themselves get no duplicates.
  void ITK_ABI_IMPORT BMPImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT BioRadImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT Bruker2dseqImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT GDCMImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT GE4ImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT GE5ImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT GiplImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT HDF5ImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT JPEGImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT JPEG2000ImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT LSMImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT MINCImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT MRCImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT MetaImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT NiftiImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT NrrdImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT PNGImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT StimulateImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT TIFFImageIOFactoryRegister__Private();
  void ITK_ABI_IMPORT VTKImageIOFactoryRegister__Private();
} // namespace itk

namespace crg
{
  namespace io
  {
    namespace
    {
      struct ImageIOFactoryRegistration
      {
        ImageIOFactoryRegistration()
        {
          itk::BMPImageIOFactoryRegister__Private();
          itk::BioRadImageIOFactoryRegister__Private();
          itk::Bruker2dseqImageIOFactoryRegister__Private();
          itk::GDCMImageIOFactoryRegister__Private();
          itk::GE4ImageIOFactoryRegister__Private();
          itk::GE5ImageIOFactoryRegister__Private();
          itk::GiplImageIOFactoryRegister__Private();
          itk::HDF5ImageIOFactoryRegister__Private();
          itk::JPEGImageIOFactoryRegister__Private();
          itk::JPEG2000ImageIOFactoryRegister__Private();
          itk::LSMImageIOFactoryRegister__Private();
          itk::MINCImageIOFactoryRegister__Private();
          itk::MRCImageIOFactoryRegister__Private();
          itk::MetaImageIOFactoryRegister__Private();
          itk::NiftiImageIOFactoryRegister__Private();
          itk::NrrdImageIOFactoryRegister__Private();
          itk::PNGImageIOFactoryRegister__Private();
          itk::StimulateImageIOFactoryRegister__Private();
          itk::TIFFImageIOFactoryRegister__Private();
          itk::VTKImageIOFactoryRegister__Private();
        }
      };

      const ImageIOFactoryRegistration imageIOFactoryRegistration;
    } // namespace
  }   // namespace io
} // namespace crg
