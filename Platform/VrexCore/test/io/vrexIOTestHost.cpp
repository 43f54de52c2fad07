// Host module of the IO tests: loading it queues lib/vrexIOTestHost/, where
// the module with the test readers lives.
extern "C" __attribute__((visibility("default"))) int vrexIOTestHostLinked()
{
  return 42;
}
