#ifndef VREXREADERPROCESSCHANNEL_H
#define VREXREADERPROCESSCHANNEL_H

#include <sys/socket.h>

namespace vrex
{
namespace detail
{
// The environment variable that tells a helper its parent's process id.
constexpr const char* ParentVariable = "VREX_READER_PARENT";

// The helper's requests on its standard input, its answers on this one.
constexpr int RequestDescriptor = 0;
constexpr int AnswerDescriptor = 3;

// One byte and room for one descriptor: the message that carries shared
// memory's descriptor from the helper to its parent.
struct DescriptorMessage
{
  DescriptorMessage()
  {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
  char byte = 'm';
  iovec data{ &byte, 1 };
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

} // namespace detail
} // namespace vrex

#endif
