// No third-party parser or decoder runs in the programs themselves: a probe
// preloaded into them (vrexWorkbenchParserProbe.c) records every call of
// the entry points of libtiff, libpng, libjpeg, niftilib, NrrdIO, MetaIO,
// GDCM and zlib's file interface outside the reader processes, and stays
// silent while the workbench opens a file of every image format, a DICOM
// series, segmentations and registrations with TIFF, PNG, JPEG and NRRD
// field files, and while the command-line programs read their inputs. The
// probe itself records a plain ITK read in its program.
#include "crgTestSupport.h"
#include "vrexWorkbenchRunSupport.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>
#include <itkVector.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTextStream>

#include <string>

namespace
{
namespace probe
{
using ProbedRun = vrex::hosttest::ProgramRun;

// The program with the probe preloaded, its records into log.
ProbedRun RunProbed(const QStringList& command, const QString& log, const QString& workingDirectory)
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  environment.insert("LD_PRELOAD", VREX_PARSER_PROBE);
  environment.insert("VREX_PARSER_PROBE_LOG", log);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(workingDirectory);
  process.start(command.front(), command.mid(1));
  return vrex::hosttest::RunToEnd(process, 180000);
}

// The probe's records ("<program> <entry point> <calling library>"), but
// for libpng's reads by Qt's own library: Qt decodes the program's icons
// (its resources) so, never a file of the user's.
QString Records(const QString& log)
{
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  QStringList records;
  for (const QString& line : QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts))
  {
    const QStringList fields = line.split(' ');
    if (!(fields.size() == 3 && fields[1] == "png_create_read_struct" && fields[2].contains("/libQt5Gui.so")))
      records << line;
  }
  return records.join('\n');
}

template <class TImage>
void Write(const TImage* image, const QString& path)
{
  auto writer = itk::ImageFileWriter<TImage>::New();
  writer->SetInput(image);
  writer->SetFileName(path.toStdString());
  writer->Update();
}

template <class TImage>
typename TImage::Pointer Ramp(const typename TImage::SizeType& size)
{
  auto image = TImage::New();
  image->SetRegions(size);
  image->Allocate();
  unsigned int i = 0;
  for (itk::ImageRegionIterator<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it, ++i)
    it.Set(static_cast<typename TImage::PixelType>(i % 200));
  return image;
}

// A registration of one kernel each way whose fields are the file field.
void WriteRegistration(const QString& path, const QString& field)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QTextStream out(&file);
  out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Registration>\n"
      << "  <Tag Name='RegistrationUID'>probe-" << QFileInfo(field).suffix() << "</Tag>\n"
      << "  <MovingDimensions>3</MovingDimensions>\n  <TargetDimensions>3</TargetDimensions>\n";
  for (const char* id : { "direct", "inverse" })
    out << "  <Kernel ID='" << id << "' InputDimensions='3' OutputDimensions='3'>\n"
        << "    <StreamProvider>ExpandingFieldKernelWriter&lt;3,3&gt;</StreamProvider>\n"
        << "    <KernelType>ExpandedFieldKernel</KernelType>\n"
        << "    <FieldPath>" << field << "</FieldPath>\n"
        << "    <UseNullPoint>0</UseNullPoint>\n  </Kernel>\n";
  out << "</Registration>\n";
}

const char* const ProbeSeriesFile =
  "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N/2062";

TEST(vrexWorkbenchParserProbe, NoParserRunsInTheProgramsThemselves)
{
  const QString folder = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/parser-probe";
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));

  // A file of every format, written here (the probe is not in this process).
  using Volume = itk::Image<short, 3>;
  using Slice = itk::Image<unsigned char, 2>;
  const auto volume = Ramp<Volume>({ { 6, 5, 4 } });
  const auto slice = Ramp<Slice>({ { 9, 7 } });
  QStringList images;
  for (const char* name : { "v.nrrd", "v.nhdr", "v.nii", "v.nii.gz", "p.hdr", "v.mha", "m.mhd", "v.vtk", "v.gipl" })
  {
    Write(volume.GetPointer(), folder + "/" + name);
    images << folder + "/" + name;
  }
  for (const char* name : { "s.png", "s.jpg", "s.tif", "s.bmp" })
  {
    Write(slice.GetPointer(), folder + "/" + name);
    images << folder + "/" + name;
  }
  // Registrations with TIFF, PNG and JPEG fields (slices, which a field of
  // 3D vectors refuses after they are read) and an NRRD field that loads.
  using Field = itk::Image<itk::Vector<float, 3>, 3>;
  auto field = Field::New();
  field->SetRegions(Field::SizeType{ { 4, 4, 4 } });
  field->Allocate();
  field->FillBuffer(itk::Vector<float, 3>(0.5f));
  Write(field.GetPointer(), folder + "/field.nrrd");
  QStringList registrations;
  for (const char* name : { "s.tif", "s.png", "s.jpg", "field.nrrd" })
  {
    const QString registration = folder + "/field_" + QFileInfo(name).suffix() + ".crgr";
    WriteRegistration(registration, name);
    registrations << registration;
  }
  // Three time steps for the programs.
  QStringList frames;
  for (int t = 0; t < 3; ++t)
  {
    frames << folder + QString("/frame%1.nii.gz").arg(t);
    Write(volume.GetPointer(), frames.back());
  }

  // The probe records what a program parses itself.
  const QString control = folder + "/control.log";
  RunProbed({ VREX_PLAIN_ITK_READ_PROGRAM, folder + "/s.png", folder + "/plain.out" }, control, folder);
  ASSERT_TRUE(Records(control).contains("png_create_read_struct")) << Records(control).toStdString();

  const QString log = folder + "/probe.log";
  QStringList arguments = { VREX_WORKBENCH_PROGRAM, "--plugin-path", HOST_TEST_PLUGIN_DIR, "--plugin-path",
                            PRODUCT_PLUGIN_DIR, "--preferences", folder + "/preferences.xml", "--no-intro" };
  arguments += images;
  arguments << ProbeSeriesFile;
  arguments += registrations;
  // Segmentations (in NIfTI, NRRD and MetaImage) too.
  for (const char* name : { "v.nii.gz", "v.nrrd", "v.mha" })
    arguments += { "--segmentation", folder + "/" + name };
  arguments += { "--screenshot", folder + "/shot.png", "--quit-after", "60000" };
  const ProbedRun workbench = RunProbed(arguments, log, folder);
  const std::string output = workbench.output.toStdString();
  // The run ended as a screenshot run does where files were refused (the
  // slices as fields), with the screenshot written.
  EXPECT_EQ(1, workbench.exitCode) << output;
  EXPECT_TRUE(QFile::exists(folder + "/shot.png")) << output;
  // Every image and the series loaded, the registrations were read (the
  // fields of slices refused once read).
  for (const QString& image : images)
    EXPECT_TRUE(workbench.output.contains("loaded the node " + QFileInfo(image).completeBaseName().section('.', 0, 0)))
      << image.toStdString() << "\n" << output;
  EXPECT_TRUE(workbench.output.contains("loaded the node field_nrrd")) << output;
  EXPECT_EQ(3, workbench.output.count("became a segmentation")) << output;
  EXPECT_TRUE(workbench.output.contains("loaded the node SmartScore - Gated 0.5 sec")) << output;
  for (const char* field : { "s.tif", "s.png", "s.jpg" })
    EXPECT_TRUE(workbench.output.contains(QString("%1. Description: Exception: Cannot load field. The field file has 2 "
                                                  "dimensions")
                                            .arg(field)))
      << field << "\n" << output;
  EXPECT_EQ("", Records(log).toStdString()) << output;

  const ProbedRun fuse = RunProbed({ FUSE_PROGRAM, "-i", frames[0], frames[1], frames[2], "-t", "0", "5000", "10000",
                               "15000", "-o", folder + "/dce.nrrd" },
                             log, folder);
  EXPECT_EQ(0, fuse.exitCode) << fuse.output.toStdString();
  const ProbedRun fit =
    RunProbed({ VREX_GENERIC_FITTING_PROGRAM, "-i", folder + "/dce.nrrd", "-o", folder + "/fit.nrrd" }, log, folder);
  EXPECT_EQ(0, fit.exitCode) << fit.output.toStdString();
  const ProbedRun dump = RunProbed(
    { VREX_PIXEL_DUMP_PROGRAM, "-i", folder + "/dce.nrrd", frames[1], "-o", folder + "/values.csv" }, log,
    folder);
  EXPECT_EQ(0, dump.exitCode) << dump.output.toStdString();
  EXPECT_EQ("", Records(log).toStdString());
}
} // namespace probe
} // namespace
