// Prints the given number of UIDs, one per line (used to compare the UIDs of
// two processes).
#include "vrexUIDGenerator.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  const long count = argc > 1 ? std::atol(argv[1]) : 1;
  vrex::UIDGenerator generator;
  for (long i = 0; i < count; ++i)
    std::puts(generator.GetUID().c_str());
  return 0;
}
