#ifndef VREXCRGREGISTRATIONWRAPPERIO_H
#define VREXCRGREGISTRATIONWRAPPERIO_H

#include "vrexCRGRegistrationWrapperIOExports.h"

#include <vrexAbstractFileIO.h>

namespace vrex
{
  /** Reader and writer of registration files for registration data objects
   * (vrex::CRGRegistrationWrapper) in the toolkit's file IO. The reader half
   * takes "crgr", "crgr.xml", "CRGR" and "CRGR.XML", the writer half "crgr";
   * both are described as "Coregis Registration File". The default
   * constructor registers both halves in the module context of
   * "VrexCoregisRegistrationIO"; the base withdraws them on destruction.
   *
   * Reading loads every field kernel at once: before each read the lazily
   * loading field loaders are taken off the process-wide kernel-loader stack
   * (for the rest of the process). Writing hands the registration to the file
   * writer of its dimensions (vrex::WriteReg, pairs (3,3), (3,2), (2,3),
   * (2,2)). An output stream is served through a temporary directory when the
   * registration needs no field files; a registration with field files
   * cannot go into a stream and is refused.
   * Thread rule: one object per caller (IOUtil works on clones). */
  class VREXCOREGISREGISTRATIONIO_EXPORT CRGRegistrationWrapperIO : public AbstractFileIO
  {
  public:
    CRGRegistrationWrapperIO();
    ~CRGRegistrationWrapperIO() override;

    ConfidenceLevel GetReaderConfidenceLevel() const override;
    ConfidenceLevel GetWriterConfidenceLevel() const override;
    void Write() override;
    CRGRegistrationWrapperIO* IOClone() const override;

    static const char* MimeTypeCategory() { return "Coregis Registration File"; }

  protected:
    CRGRegistrationWrapperIO(const CRGRegistrationWrapperIO& other);
    std::vector<BaseData::Pointer> DoRead() override;

  private:
    CRGRegistrationWrapperIO& operator=(const CRGRegistrationWrapperIO&) = delete;
    void WriteToPath(const std::string& path) const;
  };
} // namespace vrex

#endif
