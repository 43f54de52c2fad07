// Reads one image file with ITK's own image IO and hands the result to the
// test that started it (vrex::testing::ReadWithPlainItkInChild): a file that
// ends ITK ends only this process.
#include "vrexReferenceReaders.h"

#include <iostream>

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::cerr << "usage: vrexPlainItkRead <image file> <values file>\n";
    return 2;
  }
  return vrex::testing::WritePlainItkReadForParent(argv[1], argv[2]);
}
