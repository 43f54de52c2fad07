/*
 * Packs numbers, integers and texts into one byte string and unpacks them again. Values are stored
 * as their raw memory bytes without type tags, so they must be read in the order they were
 * written.
 */
#include "vrexReaderProcess.h"

#include <cstring>
#include <stdexcept>

namespace vrex
{
namespace detail
{
void RecordWriter::Number(double value)
{
  m_Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void RecordWriter::Integer(std::uint64_t value)
{
  m_Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void RecordWriter::Text(const std::string& text)
{
  // The length goes first, as eight bytes: "abc" takes 11 bytes in all.
  Integer(text.size());
  m_Bytes += text;
}

RecordReader::RecordReader(const std::string& bytes)
  : m_Bytes(bytes)
{
}

void RecordReader::Take(void* out, std::size_t bytes)
{
  if (m_Bytes.size() - m_Position < bytes)
    throw std::runtime_error("a damaged record of the reader process");
  std::memcpy(out, m_Bytes.data() + m_Position, bytes);
  m_Position += bytes;
}

double RecordReader::Number()
{
  double value = 0;
  Take(&value, sizeof value);
  return value;
}

std::uint64_t RecordReader::Integer()
{
  std::uint64_t value = 0;
  Take(&value, sizeof value);
  return value;
}

std::string RecordReader::Text()
{
  const std::uint64_t length = Integer();
  // Compared with what is left because m_Position + length could wrap for a damaged length; substr
  // alone would silently shorten the text.
  if (m_Bytes.size() - m_Position < length)
    throw std::runtime_error("a damaged record of the reader process");
  std::string text = m_Bytes.substr(m_Position, length);
  m_Position += length;
  return text;
}
} // namespace detail
} // namespace vrex
