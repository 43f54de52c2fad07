#ifndef VREXHELPERCHANNELS_H
#define VREXHELPERCHANNELS_H

#include <string>
#include <vector>

namespace vrex
{
namespace detail
{
// What a reader helper gets beside its request and answer channels.

// The environment a helper is started with: the variables of this
// program's environment that the C library's locale, the dynamic loader
// (and a sanitizer's run time), ITK, GDCM and the readers' own settings
// read, and no other. Each "NAME=value" as in environ.
std::vector<std::string> HelperEnvironment();

// Takes over fd, the read end of the pipe that a helper of program writes
// its standard output and error to, and logs what comes as warnings
// (platform::Diagnostics) until the pipe ends: each write's lines as one
// warning, cut by ReadableText, at most MostHelperErrorBytes of one helper
// in all (the rest is read and left out, and that is said once). Texts a
// helper starts with HelperSandboxNote are logged once per program. The
// pool's thread reads every helper's pipe (HelperPool::WatchInPoolThread).
// False when it cannot be watched (fd is closed then).
bool ForwardHelperErrors(int fd, const std::string& program);
constexpr std::size_t MostHelperErrorBytes = 64 * 1024;
// How a helper starts the text of what of its sandbox it could not apply.
constexpr const char* HelperSandboxNote = "the reader's sandbox is incomplete: ";
} // namespace detail
} // namespace vrex

#endif
