#!/bin/sh
# Compiler and linker launcher for build-time measurements
# (scripts/build-times.py): runs the command under /usr/bin/time and appends
# "<wall s> <user s> <system s> <output>" to $CRG_TIME_LOG (default
# compile-times.log in the folder the build runs in). Configure with
#   -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/time-launcher.sh
#   -DCMAKE_C_COMPILER_LAUNCHER=$PWD/scripts/time-launcher.sh
#   -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/time-launcher.sh
out=
previous=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    out=$argument
  fi
  previous=$argument
done
exec /usr/bin/time -q -a -o "${CRG_TIME_LOG:-compile-times.log}" -f "%e %U %S $out" "$@"
