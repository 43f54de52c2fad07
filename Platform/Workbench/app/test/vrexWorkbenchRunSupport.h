#ifndef VREXWORKBENCHRUNSUPPORT_H
#define VREXWORKBENCHRUNSUPPORT_H

// What the tests of running the workbench share: the run of a program to
// its end, or up to a line of its output and on to its end, and images
// whose read inflates in the reader (which the tests' stall library can
// stop there), a small and a large one.
// Header only; Qt Core, ITK and zlib.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <itkImage.h>
#include <itkImageFileWriter.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vrex::hosttest
{
struct ProcessEnd
{
  // All the program wrote (standard output and error merged).
  QString output;
  // It ended within 30 s of the line (else it was killed).
  bool ended = false;
  // From the line to its end.
  qint64 endMs = 0;
};

// Reads the started process's output until it holds line (or the process
// ends, or waitMs pass); the process goes on.
inline ProcessEnd RunToLine(QProcess& process, const QString& line, int waitMs = 120000)
{
  ProcessEnd end;
  QElapsedTimer waiting;
  waiting.start();
  while (!end.output.contains(line) && process.state() != QProcess::NotRunning && waiting.elapsed() < waitMs)
  {
    process.waitForReadyRead(100);
    end.output += QString::fromLocal8Bit(process.readAll());
  }
  return end;
}

// RunToLine, then waits up to 30 s for the process's end.
inline ProcessEnd RunToLineThenEnd(QProcess& process, const QString& line, int waitMs = 120000)
{
  ProcessEnd end = RunToLine(process, line, waitMs);
  QElapsedTimer ending;
  ending.start();
  end.ended = process.waitForFinished(30000);
  end.endMs = ending.elapsed();
  if (!end.ended)
  {
    process.kill();
    process.waitForFinished();
  }
  end.output += QString::fromLocal8Bit(process.readAll());
  return end;
}

struct ProgramRun
{
  // Its exit code; -1 when it crashed or was killed.
  int exitCode = -1;
  // All it wrote (standard output and error merged).
  QString output;
};

// Waits up to waitMs for the started process's end (then kills it) and
// gives what it wrote and how it ended.
inline ProgramRun RunToEnd(QProcess& process, int waitMs)
{
  ProgramRun run;
  if (!process.waitForFinished(waitMs))
  {
    process.kill();
    process.waitForFinished();
  }
  run.output = QString::fromLocal8Bit(process.readAll());
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

// A NIfTI image of 32 x 32 x 16 voxels at path, gzip-compressed for a
// ".nii.gz" path (its read then inflates in the reader).
inline void WriteTestImage(const std::string& path)
{
  using Image = itk::Image<short, 3>;
  auto image = Image::New();
  image->SetRegions(Image::SizeType{ { 32, 32, 16 } });
  image->Allocate();
  image->FillBuffer(7);
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetInput(image);
  writer->SetFileName(path);
  writer->Update();
}
// A gzip-compressed NRRD image of 1024 x 1024 x slices shorts at path
// (slices 512: 1 GiB of pixels): each run of 2^20 values ramps from 0 to 999
// and is 0 after, so that its values span 0 to 999 and it compresses fast.
// False when it could not be written.
inline bool WriteLargeImage(const std::string& path, int slices)
{
  {
    std::ofstream header(path, std::ios::binary);
    header << "NRRD0004\ntype: short\ndimension: 3\nsizes: 1024 1024 " << slices
           << "\nspacings: 1 1 1\nencoding: gzip\nendian: little\n\n";
    if (!header)
      return false;
  }
  gzFile out = gzopen(path.c_str(), "ab1");
  if (out == nullptr)
    return false;
  std::vector<std::int16_t> run(std::size_t(1) << 20, 0);
  for (int i = 0; i < 1000; ++i)
    run[i] = static_cast<std::int16_t>(i);
  const unsigned bytes = static_cast<unsigned>(run.size() * sizeof(std::int16_t));
  bool written = true;
  for (int slice = 0; slice < slices && written; ++slice)
    written = gzwrite(out, run.data(), bytes) == static_cast<int>(bytes);
  return gzclose(out) == Z_OK && written;
}
} // namespace vrex::hosttest

#endif
