#!/bin/sh
# Checks an install tree of the workbench (argument: its prefix): the program
# in bin/, the libraries and the DICOM helper program in lib/, the plug-ins in
# lib/plugins/ and no test plug-in or test library anywhere; the installed
# program starts from there (run paths of the install tree) and lists every
# installed plug-in as ACTIVE.
set -eu
prefix=$1
fail() { echo "install check: $*" >&2; exit 1; }

[ -x "$prefix/bin/VrexWorkbench" ] || fail "bin/VrexWorkbench is missing"
for library in libVrexWorkbenchHost.so libOrvane.so libCTKPluginFramework.so libVrexCore.so libVrexQtWidgets.so libPlexel.so; do
  [ -f "$prefix/lib/$library" ] || fail "lib/$library is missing"
done
# The DICOM reader's helper program lies beside its library, which starts it.
[ -x "$prefix/lib/VrexDICOMHelper" ] || fail "lib/VrexDICOMHelper is missing"
test_plugins=$(find "$prefix" -name 'liborg_vrex_test_*' | head -n 1)
[ -z "$test_plugins" ] || fail "a test plug-in is installed: $test_plugins"
# The test harness (libVrexWorkbenchTesting) and the test support libraries
# belong to the tests.
test_libraries=$(find "$prefix" -name 'lib*Test*' | head -n 1)
[ -z "$test_libraries" ] || fail "a test library is installed: $test_libraries"
if ldd "$prefix/bin/VrexWorkbench" | grep -q "not found"; then
  ldd "$prefix/bin/VrexWorkbench" | grep "not found" >&2
  fail "bin/VrexWorkbench has unresolved libraries"
fi

listing=$(env -u VREX_PLUGIN_PATH QT_QPA_PLATFORM=offscreen "$prefix/bin/VrexWorkbench" --list-plugins) ||
  fail "VrexWorkbench --list-plugins failed"
echo "$listing"
for builtin in org.vrex.gui.qt.common org.vrex.gui.qt.datamanager org.vrex.gui.common org.vrex.gui.qt.extapplication; do
  echo "$listing" | grep -q "^$builtin	.*	ACTIVE	built-in$" || fail "the built-in plug-in $builtin is not listed"
done
if [ -d "$prefix/lib/plugins" ]; then
  for plugin in "$prefix"/lib/plugins/liborg_*.so; do
    [ -e "$plugin" ] || continue
    echo "$listing" | grep -q "	ACTIVE	$plugin$" || fail "the installed plug-in $plugin is not ACTIVE"
  done
fi
echo "install check: $prefix is complete"
