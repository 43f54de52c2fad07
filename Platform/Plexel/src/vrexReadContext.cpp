#include "vrexReadContext.h"

namespace vrex
{
namespace
{
const ReadContext NoRead;

// The one ambient pointer of a read: the context of the thread's read.
thread_local const ReadContext* CurrentContext = nullptr;
} // namespace

const ReadContext& ReadContext::Current()
{
  return CurrentContext ? *CurrentContext : NoRead;
}

ReadContextScope::ReadContextScope(const ReadContext& context)
  : m_Context(context)
  , m_Previous(CurrentContext)
{
  CurrentContext = &m_Context;
}

ReadContextScope::~ReadContextScope()
{
  CurrentContext = m_Previous;
}
} // namespace vrex
