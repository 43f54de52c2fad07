#ifndef VREXWORKBENCHRUNSUPPORT_H
#define VREXWORKBENCHRUNSUPPORT_H

// What the tests of running the workbench share: the run of a program to
// its end, or up to a line of its output and on to its end, and an image
// whose read inflates in the reader (which the tests' stall library can
// stop there).
// Header only; Qt Core and ITK.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <itkImage.h>
#include <itkImageFileWriter.h>

#include <string>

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
// ends, or waitMs pass), then waits up to 30 s for its end.
inline ProcessEnd RunToLineThenEnd(QProcess& process, const QString& line, int waitMs = 120000)
{
  ProcessEnd end;
  QElapsedTimer waiting;
  waiting.start();
  while (!end.output.contains(line) && process.state() != QProcess::NotRunning && waiting.elapsed() < waitMs)
  {
    process.waitForReadyRead(100);
    end.output += QString::fromLocal8Bit(process.readAll());
  }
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
} // namespace vrex::hosttest

#endif
