// Compiled only so that its target builds the precompiled header that the
// test programs reuse; it defines nothing.
