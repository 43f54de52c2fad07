// Loads one file through IOUtil, as a program of the product would, and
// prints "loaded" or the refusal on its standard output (exit code 0 or 1):
// the DICOM tests run it as another user where a file must be unreadable
// to the reader, which root's reads are not.
#include <vrexException.h>
#include <vrexIOUtil.h>

#include <iostream>

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::cerr << "usage: vrexDICOMLoadProgram <file>\n";
    return 2;
  }
  try
  {
    vrex::IOUtil::Load(argv[1]);
    std::cout << "loaded\n";
    return 0;
  }
  catch (const vrex::Exception& e)
  {
    std::cout << e.GetDescription() << "\n";
    return 1;
  }
}
