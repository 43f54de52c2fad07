/*
 * Saves data nodes as a directory with an XML index and the files that serialisers write for their
 * data, and builds the nodes again from it. On saving, SaveScene fills SavedNode records through
 * FindSerializer and SaveProperties, and WriteIndex turns them into XML. On loading, IndexReader
 * parses the XML into the same records, ReadScene checks them and builds a Scene, and AddScene
 * puts its nodes into a storage; LoadScene runs the two in turn. SaveProperty and RestoreProperty
 * have to agree on the text form of each property kind.
 */
#include "vrexSceneIO.h"

#include "vrexClassByNameFactory.h"

#include "vrexBaseDataSerializer.h"

#include <pxModuleRegistry.h>
#include <vrexException.h>
#include <vrexIOUtil.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexLevelWindowProperty.h>
#include <vrexLookupTableProperty.h>
#include <vrexProperties.h>
#include <vrexTemporoSpatialStringProperty.h>

#include <itkObjectFactoryBase.h>

#include <expat.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace vrex
{
namespace
{
namespace fs = std::filesystem;

// WriteIndex writes this version and IndexReader accepts no other, so changing it makes scenes
// saved with the old value unreadable.
const char* const SceneFormatVersion = "1";

// ---------------------------------------------------------------------------
// Text forms

bool IsValidUtf8WithoutControls(const std::string& text)
{
  // At each pass i stands on the first byte of a character. For the bytes C3 A9 the lead C3 gives
  // length 2 and code 3; A9 then adds its low six bits, (3 << 6) | 0x29 = 0xE9, and i moves on by
  // 2.
  for (std::size_t i = 0; i < text.size();)
  {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
    {
      // Tab, line feed and carriage return pass because EscapeAttribute writes them as character
      // references. For the other control characters and DEL the result is false, which makes
      // WriteProperty and WriteIndex switch to percent-encoding.
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
        return false;
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned int code = 0;
    if ((c & 0xE0) == 0xC0)
    {
      length = 2;
      code = c & 0x1F;
    }
    else if ((c & 0xF0) == 0xE0)
    {
      length = 3;
      code = c & 0x0F;
    }
    else if ((c & 0xF8) == 0xF0)
    {
      length = 4;
      code = c & 0x07;
    }
    else
      return false;
    // A text that ends in the middle of a character is refused here, before the loop below would
    // read past its end.
    if (i + length > text.size())
      return false;
    for (std::size_t k = 1; k < length; ++k)
    {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs each length, indexed by the length. It refuses overlong forms:
    // C0 80 decodes to 0, below the 0x80 that two bytes have to reach. Surrogates, codes above
    // 0x10FFFF and the codes FFFE and FFFF are refused too, since XML 1.0 does not allow them as
    // characters.
    const unsigned int smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
      return false;
    i += length;
  }
  return true;
}

// Texts that XML cannot carry (control characters, invalid UTF-8) are
// written percent-encoded, marked by encoding="percent" on their element.
std::string PercentEncode(const std::string& text)
{
  static const char* const hex = "0123456789ABCDEF";
  std::string encoded;
  for (const char ch : text)
  {
    // Unsigned, so that bytes from 0x80 up compare as large values and c >> 4 stays between 0 and
    // 15 as an index into hex.
    const unsigned char c = static_cast<unsigned char>(ch);
    // The percent sign is encoded as well, or PercentDecode would take it for the start of a code:
    // "50%" becomes "50%25". The result is printable ASCII whatever the input holds; the bytes C3
    // A9 become "%C3%A9".
    if (c < 0x20 || c >= 0x7f || c == '%')
    {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 0xF];
    }
    else
      encoded += ch;
  }
  return encoded;
}

// Reverses PercentEncode. On false, decoded holds only the part read up to the faulty code, so the
// return value decides whether it can be used.
bool PercentDecode(const std::string& text, std::string& decoded)
{
  decoded.clear();
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] != '%')
    {
      decoded += text[i];
      continue;
    }
    // Both digits have to lie inside the text: for "%4" the size is 2 and i + 2 is 2, so it is
    // refused.
    if (i + 2 >= text.size())
      return false;
    unsigned int value = 0;
    const auto result = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    // from_chars stops without an error at the first character that is no digit, so the end
    // pointer is compared too: "%4G" reads only the 4 and is refused.
    if (result.ec != std::errc() || result.ptr != text.data() + i + 3)
      return false;
    decoded += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// Makes a text fit between the double quotes that WriteText sets. Tab, line feed and carriage
// return become character references because an XML parser turns the plain characters in an
// attribute value into blanks, which would change a text of several lines on loading.
std::string EscapeAttribute(const std::string& text)
{
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text)
    switch (c)
    {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\t': escaped += "&#9;"; break;
      case '\n': escaped += "&#10;"; break;
      case '\r': escaped += "&#13;"; break;
      default: escaped += c;
    }
  return escaped;
}

template <class T>
std::string NumberText(T value)
{
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// Takes the whole text or fails: "12a" and "1.5 " fail on the end pointer, and a number too large
// for T fails on the error code. A leading blank or plus sign fails as well, because from_chars
// accepts neither.
template <class T>
bool ParseNumber(const std::string& text, T& value)
{
  if (text.empty())
    return false;
  // Locale-independent; reads the "inf" and "nan" that to_chars writes.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The first count values of a vector, a point or an array, separated by
// blanks, each with as many digits as it takes to be read back unchanged.
template <class TValues>
std::string NumbersText(const TValues& values, std::size_t count = 3)
{
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += (i == 0 ? "" : " ") + NumberText(values[i]);
  return text;
}

// ---------------------------------------------------------------------------
// Properties as the index holds them

struct SavedEnumEntry
{
  // The entry's number in an enumeration; for a TemporoSpatialStringProperty it is the time step.
  EnumerationProperty::IdType id = 0;
  std::string name;
};

struct SavedProperty
{
  // The fields are the text form passed between SaveProperty, WriteProperty, IndexReader and
  // RestoreProperty. type decides how value and entries are read, and enumClass is filled only for
  // enumerations.
  std::string key;
  std::string type;
  std::string value;
  std::string enumClass;
  std::vector<SavedEnumEntry> entries;
};

// The saved form of a property; false for kinds a scene does not keep.
bool SaveProperty(const std::string& key, const BaseProperty* property, SavedProperty& saved)
{
  if (!property)
    return false;
  // Starts from an empty record because entries are appended below; a reused record would
  // otherwise keep its old ones.
  saved = SavedProperty();
  saved.key = key;
  const std::string type = property->GetNameOfClass();
  // Enumerations are tested first, and by cast, because a derived enumeration reports its own
  // class name. That name goes into enumClass, while type keeps the common name that
  // RestoreProperty looks for.
  if (const auto* enumeration = dynamic_cast<const EnumerationProperty*>(property))
  {
    saved.type = "EnumerationProperty";
    saved.enumClass = type;
    saved.value = enumeration->GetValueAsString();
    for (auto it = enumeration->Begin(); it != enumeration->End(); ++it)
      saved.entries.push_back({ it->first, it->second });
    return true;
  }
  saved.type = type;
  // From here on the reported class name decides, and each static_cast relies on it matching the
  // real type. A class derived from one of these that reports a name of its own matches no branch
  // and is not saved.
  if (type == "StringProperty")
    saved.value = static_cast<const StringProperty*>(property)->GetValue();
  else if (type == "BoolProperty")
    saved.value = static_cast<const BoolProperty*>(property)->GetValue() ? "true" : "false";
  else if (type == "IntProperty")
    saved.value = NumberText(static_cast<const IntProperty*>(property)->GetValue());
  else if (type == "UIntProperty")
    saved.value = NumberText(static_cast<const UIntProperty*>(property)->GetValue());
  else if (type == "FloatProperty")
    saved.value = NumberText(static_cast<const FloatProperty*>(property)->GetValue());
  else if (type == "DoubleProperty")
    saved.value = NumberText(static_cast<const DoubleProperty*>(property)->GetValue());
  else if (type == "ColorProperty")
  {
    const Color& color = static_cast<const ColorProperty*>(property)->GetColor();
    // Written as floats because RestoreProperty parses floats; a component of 0.2f gives the short
    // text "0.2" instead of the longer digits of its double value.
    saved.value = NumberText(static_cast<float>(color[0])) + " " + NumberText(static_cast<float>(color[1])) + " " +
                  NumberText(static_cast<float>(color[2]));
  }
  else if (type == "Vector3DProperty")
    saved.value = NumbersText(static_cast<const Vector3DProperty*>(property)->GetValue());
  else if (type == "Point3dProperty")
    saved.value = NumbersText(static_cast<const Point3dProperty*>(property)->GetValue());
  else if (type == "LevelWindowProperty")
  {
    // The order is lower bound, upper bound, range minimum, range maximum. RestoreProperty reads
    // the four numbers by position, so both places have to change together.
    const LevelWindow& levelWindow = static_cast<const LevelWindowProperty*>(property)->GetLevelWindow();
    saved.value = NumbersText(std::array<ScalarType, 4>{ levelWindow.GetLowerWindowBound(),
                                                         levelWindow.GetUpperWindowBound(), levelWindow.GetRangeMin(),
                                                         levelWindow.GetRangeMax() },
                              4);
  }
  else if (type == "LookupTableProperty")
  {
    // Only the name of the table's type is kept, so restoring gives a new table of that type
    // without changes made to this one. A property without a table has no type to name and counts
    // as one that cannot be written.
    const LookupTable* table = static_cast<const LookupTableProperty*>(property)->GetLookupTable();
    if (!table)
      return false;
    saved.value = LookupTable::GetTypeName(table->GetType());
  }
  else if (type == "TemporoSpatialStringProperty")
  {
    // One entry per stored value: the time step as its id, then the slice
    // and the text.
    const auto* values = static_cast<const TemporoSpatialStringProperty*>(property);
    // Time step 2, slice 5 and the text "left side" give an entry with id 2 and the name "5 left
    // side".
    for (const TimeStepType step : values->GetAvailableTimeSteps())
      for (const auto slice : values->GetAvailableSlices(step))
        saved.entries.push_back(
          { static_cast<EnumerationProperty::IdType>(step), NumberText(slice) + " " + values->GetValue(step, slice) });
  }
  else
    return false;
  return true;
}

// The numbers of a text of numbers separated by blanks; false for any other
// text or another count.
template <class T, std::size_t N>
bool ParseNumbers(const std::string& text, std::array<T, N>& values)
{
  std::istringstream parts(text);
  std::string part;
  std::size_t count = 0;
  while (parts >> part)
  {
    // count is tested before values[count] is used, which keeps a surplus number from being
    // written past the array. With N = 3, "1 2 3 4" fails here at the fourth part, and "1 2" fails
    // at the comparison after the loop.
    if (count == N || !ParseNumber(part, values[count]))
      return false;
    ++count;
  }
  return count == N;
}

// Exposes AddEnum to build a plain enumeration with saved entries (Clone()
// of an enumeration is always a plain EnumerationProperty).
class EnumerationBuilder : public EnumerationProperty
{
public:
  vrexClassMacro(EnumerationBuilder, EnumerationProperty);
  itkFactorylessNewMacro(Self);
  using EnumerationProperty::AddEnum;
};

// Rebuilds a saved property. Throws vrex::Exception for a value that does
// not fit its kind (a damaged index); reports enumerations that come back
// plain through report.
BaseProperty::Pointer RestoreProperty(const SavedProperty& saved, const std::function<void(const std::string&)>& report)
{
  const std::string& type = saved.type;
  const std::string& text = saved.value;
  // Leaves the function by an exception, so the code after each check runs only with a value that
  // was parsed.
  auto damaged = [&]() {
    vrexThrow() << "the value \"" << text << "\" of property \"" << saved.key << "\" is no " << type << ".";
  };
  if (type == "StringProperty")
    return StringProperty::New(text).GetPointer();
  if (type == "BoolProperty")
  {
    if (text != "true" && text != "false")
      damaged();
    return BoolProperty::New(text == "true").GetPointer();
  }
  if (type == "IntProperty")
  {
    int value = 0;
    if (!ParseNumber(text, value))
      damaged();
    return IntProperty::New(value).GetPointer();
  }
  if (type == "UIntProperty")
  {
    unsigned int value = 0;
    if (!ParseNumber(text, value))
      damaged();
    return UIntProperty::New(value).GetPointer();
  }
  if (type == "FloatProperty")
  {
    float value = 0;
    if (!ParseNumber(text, value))
      damaged();
    return FloatProperty::New(value).GetPointer();
  }
  if (type == "DoubleProperty")
  {
    double value = 0;
    if (!ParseNumber(text, value))
      damaged();
    return DoubleProperty::New(value).GetPointer();
  }
  if (type == "ColorProperty")
  {
    std::array<float, 3> rgb{};
    if (!ParseNumbers(text, rgb))
      damaged();
    return ColorProperty::New(rgb.data()).GetPointer();
  }
  if (type == "Vector3DProperty" || type == "Point3dProperty")
  {
    std::array<ScalarType, 3> values{};
    if (!ParseNumbers(text, values))
      damaged();
    if (type == "Vector3DProperty")
      return Vector3DProperty::New(Vector3D(values.data())).GetPointer();
    return Point3dProperty::New(Point3D(values.data())).GetPointer();
  }
  if (type == "LevelWindowProperty")
  {
    std::array<ScalarType, 4> values{};
    // The numbers are lower bound, upper bound, minimum and maximum. The comparisons are negated
    // so that NaN, for which <= is false, is refused along with reversed limits.
    if (!ParseNumbers(text, values) || !(values[2] <= values[3]) || !(values[0] <= values[1]))
      damaged();
    LevelWindow levelWindow;
    levelWindow.SetRangeMinMax(values[2], values[3]);
    levelWindow.SetWindowBounds(values[0], values[1]);
    return LevelWindowProperty::New(levelWindow).GetPointer();
  }
  if (type == "LookupTableProperty")
  {
    // Looks the type up by the name that SaveProperty wrote. A type with an id outside GRAYSCALE
    // to MULTILABEL would be saved but refused as damaged here, so the limits have to follow the
    // enumeration of types.
    for (int id = LookupTable::GRAYSCALE; id <= LookupTable::MULTILABEL; ++id)
    {
      const auto tableType = static_cast<LookupTable::LookupTableType>(id);
      if (LookupTable::GetTypeName(tableType) == text)
      {
        auto table = LookupTable::New();
        table->SetType(tableType);
        return LookupTableProperty::New(table).GetPointer();
      }
    }
    damaged();
  }
  if (type == "TemporoSpatialStringProperty")
  {
    auto values = TemporoSpatialStringProperty::New();
    for (const SavedEnumEntry& entry : saved.entries)
    {
      // Splits at the first blank only, so that later blanks stay part of the text: "5 left side"
      // gives slice 5 and "left side". An empty text is saved as "5 " and comes back empty,
      // because the blank is still there.
      const std::string::size_type blank = entry.name.find(' ');
      TemporoSpatialStringProperty::IndexValueType slice = 0;
      if (blank == std::string::npos || !ParseNumber(entry.name.substr(0, blank), slice))
        vrexThrow() << "the entry \"" << entry.name << "\" of property \"" << saved.key << "\" is no slice value.";
      values->SetValue(static_cast<TimeStepType>(entry.id), slice, entry.name.substr(blank + 1));
    }
    return values.GetPointer();
  }
  if (type == "EnumerationProperty")
  {
    // The plain enumeration is built even if its derived class can be created, so a repeated entry
    // or an unknown value counts as damage in both cases.
    auto plain = EnumerationBuilder::New();
    for (const SavedEnumEntry& entry : saved.entries)
      if (!plain->AddEnum(entry.name, entry.id))
        vrexThrow() << "the enumeration \"" << saved.key << "\" repeats the entry " << entry.id << " \"" << entry.name
                    << "\".";
    if (!text.empty() && !plain->SetValue(text))
      vrexThrow() << "the value \"" << text << "\" of enumeration \"" << saved.key << "\" is none of its entries.";

    // For a derived class the saved entries are not added to the new instance; only the value is
    // set, by its name. If the class cannot be created or does not know the name, the plain
    // enumeration keeps both the value and the saved entries.
    if (saved.enumClass != EnumerationProperty::GetStaticNameOfClass())
    {
      itk::LightObject::Pointer instance = CreateInstanceByClassName(saved.enumClass);
      EnumerationProperty::Pointer typed = dynamic_cast<EnumerationProperty*>(instance.GetPointer());
      if (typed && (text.empty() || typed->SetValue(text)))
        return typed.GetPointer();
      if (typed)
        report("The enumeration \"" + saved.key + "\" of class " + saved.enumClass + " does not know the value \"" +
               text + "\"; it is restored as a plain enumeration.");
      else
        report("The enumeration class " + saved.enumClass + " of \"" + saved.key +
               "\" cannot be created; it is restored as a plain enumeration with its value \"" + text + "\".");
    }
    // The clone is handed out instead of the builder, so the helper type stays inside this
    // function.
    return plain->Clone().GetPointer();
  }
  // An unknown kind is no damage: on the null result ReadScene skips the property and goes on with
  // the next.
  report("The property \"" + saved.key + "\" of unknown kind " + type + " is left out.");
  return nullptr;
}

// ---------------------------------------------------------------------------
// The index

struct SavedNode
{
  // Links nodes within one index and has to be unique there. SaveScene numbers the nodes anew at
  // each save, so it is no lasting identity.
  std::string uid;
  std::string name;
  // Tells a node without a name from one whose name is empty. The first is written without a name
  // attribute and gets no SetName on loading.
  bool hasName = false;
  std::vector<std::string> sources;
  // Empty for a node without data. WriteIndex then leaves out the Data and DataProperties
  // elements, and ReadScene loads no file.
  std::string dataFile;
  std::string dataClass;
  // The data's identity: other data refer to it by its UID (a fit's result
  // maps name their input image), so a loaded scene keeps it.
  std::string dataUID;
  std::vector<SavedProperty> nodeProperties;
  std::vector<SavedProperty> dataProperties;
};

void WriteText(std::ostream& out, const char* attribute, const std::string& text)
{
  out << ' ' << attribute << "=\"" << EscapeAttribute(text) << '"';
}

void WriteProperty(std::ostream& out, const SavedProperty& property, const std::string& indent)
{
  // One flag covers the key, the value and the names of the entries: if a single one of them
  // cannot be written as it is, all are encoded. The reader learns this from the one encoding
  // attribute on the Property element.
  const bool encode = !IsValidUtf8WithoutControls(property.key) || !IsValidUtf8WithoutControls(property.value) ||
                      [&]() {
                        for (const auto& entry : property.entries)
                          if (!IsValidUtf8WithoutControls(entry.name))
                            return true;
                        return false;
                      }();
  auto text = [&](const std::string& value) { return encode ? PercentEncode(value) : value; };
  out << indent << "<Property";
  WriteText(out, "key", text(property.key));
  WriteText(out, "type", property.type);
  if (!property.enumClass.empty())
    WriteText(out, "class", property.enumClass);
  WriteText(out, "value", text(property.value));
  if (encode)
    WriteText(out, "encoding", "percent");
  if (property.entries.empty())
  {
    out << "/>\n";
    return;
  }
  out << ">\n";
  for (const auto& entry : property.entries)
  {
    out << indent << "  <Entry id=\"" << entry.id << '"';
    WriteText(out, "name", text(entry.name));
    out << "/>\n";
  }
  out << indent << "</Property>\n";
}

// Writes the layout that IndexReader::Start accepts. A new element here needs a branch there,
// because an unknown element stops the parse, whereas an unknown attribute is ignored.
void WriteIndex(std::ostream& out, const std::vector<SavedNode>& nodes)
{
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<Scene version=\"" << SceneFormatVersion << "\">\n";
  for (const SavedNode& node : nodes)
  {
    const bool encode = !IsValidUtf8WithoutControls(node.name);
    out << "  <Node";
    WriteText(out, "uid", node.uid);
    if (node.hasName)
      WriteText(out, "name", encode ? PercentEncode(node.name) : node.name);
    if (encode)
      WriteText(out, "encoding", "percent");
    out << ">\n";
    for (const std::string& source : node.sources)
    {
      out << "    <Source";
      WriteText(out, "uid", source);
      out << "/>\n";
    }
    if (!node.dataFile.empty())
    {
      out << "    <Data";
      WriteText(out, "file", node.dataFile);
      WriteText(out, "class", node.dataClass);
      if (!node.dataUID.empty())
        WriteText(out, "uid", node.dataUID);
      out << "/>\n";
    }
    out << "    <NodeProperties>\n";
    for (const SavedProperty& property : node.nodeProperties)
      WriteProperty(out, property, "      ");
    out << "    </NodeProperties>\n";
    if (!node.dataFile.empty())
    {
      out << "    <DataProperties>\n";
      for (const SavedProperty& property : node.dataProperties)
        WriteProperty(out, property, "      ");
      out << "    </DataProperties>\n";
    }
    out << "  </Node>\n";
  }
  out << "</Scene>\n";
}

// Reads index.xml with expat into SavedNode records. Every structural
// problem stops the parse with a reason.
class IndexReader
{
public:
  // Filled during the parse and possibly incomplete after a failure, so it is to be used only when
  // Read has returned an empty text. Read does not reset the members, so each file needs a new
  // reader.
  std::vector<SavedNode> nodes;

  // "" on success, else the reason (with the line).
  std::string Read(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return "it cannot be opened";
    // The unique_ptr frees the parser on each way out of Read. m_Parser merely borrows it for the
    // callbacks and must not be used after Read returns. The encoding given here takes precedence
    // over the one in the XML declaration.
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), &XML_ParserFree);
    m_Parser = parser.get();
    XML_SetUserData(m_Parser, this);
    XML_SetElementHandler(m_Parser, &IndexReader::OnStart, &IndexReader::OnEnd);
    char buffer[65536];
    bool done = false;
    while (!done && m_Error.empty())
    {
      in.read(buffer, sizeof(buffer));
      const std::streamsize count = in.gcount();
      // A short read marks the last chunk. A file of exactly 65536 bytes fills the buffer once,
      // and the next round then passes zero bytes with done set, which lets expat finish the
      // document.
      done = count < static_cast<std::streamsize>(sizeof(buffer));
      // XML_Parse also reports an error after Fail has stopped the parser. The test of m_Error
      // keeps the reason stored by Fail from being replaced by expat's general message.
      if (XML_Parse(m_Parser, buffer, static_cast<int>(count), done) == XML_STATUS_ERROR && m_Error.empty())
        m_Error = std::string("line ") + std::to_string(XML_GetCurrentLineNumber(m_Parser)) + ": " +
                  XML_ErrorString(XML_GetErrorCode(m_Parser));
    }
    if (m_Error.empty() && !m_SawScene)
      m_Error = "it holds no Scene element";
    return m_Error;
  }

private:
  // expat passes names and values in turn and ends the array with a null pointer, hence the steps
  // of two.
  static const char* Attribute(const char** attributes, const char* name)
  {
    for (int i = 0; attributes[i]; i += 2)
      if (std::string(attributes[i]) == name)
        return attributes[i + 1];
    return nullptr;
  }

  // Keeps the first reason only, as later ones may just follow from it. It does not leave the
  // handler: the calling code runs on until it returns, and expat may still deliver an end event
  // after the stop.
  void Fail(const std::string& reason)
  {
    if (m_Error.empty())
      m_Error = "line " + std::to_string(XML_GetCurrentLineNumber(m_Parser)) + ": " + reason;
    XML_StopParser(m_Parser, XML_FALSE);
  }

  // Gives an empty text for a missing attribute so that the handler can run on. The parse has
  // failed by then, and ReadScene throws before it looks at the records.
  std::string Required(const char** attributes, const char* element, const char* name)
  {
    const char* value = Attribute(attributes, name);
    if (!value)
      Fail(std::string(element) + " without \"" + name + "\"");
    return value ? value : "";
  }

  std::string Decoded(const std::string& text, bool encoded)
  {
    if (!encoded)
      return text;
    std::string decoded;
    if (!PercentDecode(text, decoded))
      Fail("\"" + text + "\" is not percent-encoded");
    return decoded;
  }

  static bool IsEncoded(const char** attributes)
  {
    const char* encoding = Attribute(attributes, "encoding");
    return encoding && std::string(encoding) == "percent";
  }

  void Start(const std::string& element, const char** attributes)
  {
    // A copy taken before push_back, which may move the strings held by m_Path.
    const std::string parent = m_Path.empty() ? "" : m_Path.back();
    // Pushed before the test for an earlier error, because OnEnd removes one name at each end
    // event, including one that arrives after a failure.
    m_Path.push_back(element);
    if (!m_Error.empty())
      return;
    if (parent.empty())
    {
      if (element != "Scene")
        return Fail("the root element is " + element + ", not Scene");
      m_SawScene = true;
      const char* version = Attribute(attributes, "version");
      if (!version || std::string(version) != SceneFormatVersion)
        return Fail(std::string("unsupported scene version \"") + (version ? version : "") + "\"");
    }
    else if (parent == "Scene" && element == "Node")
    {
      SavedNode node;
      node.uid = Required(attributes, "Node", "uid");
      if (const char* name = Attribute(attributes, "name"))
      {
        node.hasName = true;
        node.name = Decoded(name, IsEncoded(attributes));
      }
      // The elements inside a node are stored through nodes.back(). That is the open node, since a
      // Node is accepted only directly under Scene and so cannot be nested.
      nodes.push_back(std::move(node));
    }
    else if (parent == "Node" && element == "Source")
      nodes.back().sources.push_back(Required(attributes, "Source", "uid"));
    else if (parent == "Node" && element == "Data")
    {
      // A filled dataFile shows that a Data element came before. This works because an empty file
      // name is refused just below.
      if (!nodes.back().dataFile.empty())
        return Fail("a node with two Data elements");
      nodes.back().dataFile = Required(attributes, "Data", "file");
      if (nodes.back().dataFile.empty())
        return Fail("a Data element with an empty file name");
      const char* dataClass = Attribute(attributes, "class");
      nodes.back().dataClass = dataClass ? dataClass : "";
      const char* dataUID = Attribute(attributes, "uid");
      nodes.back().dataUID = dataUID ? dataUID : "";
    }
    else if (parent == "Node" && (element == "NodeProperties" || element == "DataProperties"))
    {
    }
    else if ((parent == "NodeProperties" || parent == "DataProperties") && element == "Property")
    {
      const bool encoded = IsEncoded(attributes);
      // Entry elements have no encoding attribute of their own, so the flag of the enclosing
      // Property is kept for them.
      m_Encoded = encoded;
      SavedProperty property;
      property.key = Decoded(Required(attributes, "Property", "key"), encoded);
      property.type = Required(attributes, "Property", "type");
      property.value = Decoded(Required(attributes, "Property", "value"), encoded);
      if (property.type == "EnumerationProperty")
        property.enumClass = Required(attributes, "Property", "class");
      auto& list = parent == "NodeProperties" ? nodes.back().nodeProperties : nodes.back().dataProperties;
      list.push_back(std::move(property));
    }
    else if (parent == "Property" && element == "Entry")
    {
      const std::string idText = Required(attributes, "Entry", "id");
      SavedEnumEntry entry;
      if (!m_Error.empty())
        return;
      if (!ParseNumber(idText, entry.id))
        return Fail("the enumeration entry id \"" + idText + "\" is no number");
      entry.name = Decoded(Required(attributes, "Entry", "name"), m_Encoded);
      // m_Path now holds Scene, Node, the property list, Property and Entry. With five names the
      // index is 2, the list that received the enclosing property, which is therefore the last one
      // in it.
      const std::string& grandParent = m_Path[m_Path.size() - 3];
      auto& list = grandParent == "NodeProperties" ? nodes.back().nodeProperties : nodes.back().dataProperties;
      list.back().entries.push_back(std::move(entry));
    }
    else
      Fail("unexpected element " + element + (parent.empty() ? "" : " in " + parent));
  }

  // expat calls plain functions, so the reader comes back through the pointer given to
  // XML_SetUserData.
  static void XMLCALL OnStart(void* self, const XML_Char* element, const XML_Char** attributes)
  {
    static_cast<IndexReader*>(self)->Start(element, attributes);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char*)
  {
    static_cast<IndexReader*>(self)->m_Path.pop_back();
  }

  XML_Parser m_Parser = nullptr;
  // The names of the open elements, outermost first. Start finds the parent of a new element at
  // the end.
  std::vector<std::string> m_Path;
  std::string m_Error;
  bool m_SawScene = false;
  bool m_Encoded = false;
};

// A data file name must name a file inside the scene directory.
bool IsSafeFileName(const std::string& name)
{
  // SaveScene applies this to the name a serialiser returns and ReadScene to the name in the
  // index, so a name that loading would refuse is not saved. The UTF-8 test is needed because
  // WriteIndex writes the file name without percent-encoding.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != ".." && IsValidUtf8WithoutControls(name);
}

// Goes through the class names of the data in the order of GetClassHierarchy and takes the first
// for which a serialiser can be created; for the name Image it asks for ImageSerializer. Null
// means that no name had one.
BaseDataSerializer::Pointer FindSerializer(const BaseData* data)
{
  for (const std::string& name : data->GetClassHierarchy())
  {
    itk::LightObject::Pointer instance = CreateInstanceByClassName(name + "Serializer");
    // The returned Pointer takes its own reference before instance is destroyed, so the serialiser
    // outlives this scope.
    if (auto* serializer = dynamic_cast<BaseDataSerializer*>(instance.GetPointer()))
      return serializer;
  }
  return nullptr;
}

// The properties of a list that a scene keeps; each of a kind it cannot
// write is named through report.
void SaveProperties(const PropertyList* list, std::vector<SavedProperty>& saved, const std::string& owner,
                    const std::function<void(const std::string&)>& report)
{
  if (!list)
    return;
  for (const std::string& key : list->GetPropertyKeys())
  {
    SavedProperty property;
    const BaseProperty* value = list->GetProperty(key);
    // A key without a property is passed over in silence; only a property that exists but cannot
    // be written is reported.
    if (SaveProperty(key, value, property))
      saved.push_back(std::move(property));
    else if (value)
      report("The property \"" + key + "\" of " + owner + " is of kind " + value->GetNameOfClass() +
             ", which a scene cannot write; it is left out.");
  }
}
} // namespace

// The set of failed nodes exists from the start, so it is empty rather than null before the first
// save or load.
SceneIO::SceneIO()
  : m_FailedNodes(DataStorage::SetOfObjects::New())
{
}

SceneIO::~SceneIO() = default;

// Keeps the text for the caller and also sends it out as a warning at once.
void SceneIO::Report(const std::string& text)
{
  m_Report.push_back(text);
  platform::Diagnostics::Warning(text);
}

// Returns true if no node was left out. A node whose data cannot be written is reported, added to
// the failed nodes and skipped, whereas a problem with the directory or the index throws.
// Properties left out are reported but do not change the result.
bool SceneIO::SaveScene(const DataStorage::SetOfObjects* nodes, const DataStorage* storage, const std::string& directory)
{
  m_Report.clear();
  m_FailedNodes = DataStorage::SetOfObjects::New();
  px::ModuleRegistry::ProcessAutoLoads();
  auto report = [this](const std::string& text) { Report(text); };

  // Without a node set the whole storage is saved. The storage also supplies the source links, so
  // a call with nodes but no storage writes a scene without links.
  DataStorage::SetOfObjects::ConstPointer toSave = nodes;
  if (!toSave)
  {
    if (!storage)
      vrexThrow() << "Cannot save a scene: neither nodes nor a data storage are given.";
    toSave = storage->GetAll();
  }
  if (directory.empty())
    vrexThrow() << "Cannot save a scene: the directory name is empty.";
  std::error_code error;
  // Whether the directory exists afterwards is what counts; the error code only adds detail to the
  // message.
  fs::create_directories(directory, error);
  if (!fs::is_directory(directory))
    vrexThrow() << "Cannot save a scene: \"" << directory << "\" is no directory and cannot be created"
                << (error ? ": " + error.message() : std::string()) << ".";

  // Distinct nodes in the given order.
  std::vector<const DataNode*> ordered;
  // A node given twice is saved once, at its first place.
  std::set<const DataNode*> seen;
  for (const auto& node : *toSave)
    if (node && seen.insert(node.GetPointer()).second)
      ordered.push_back(node.GetPointer());

  std::map<const DataNode*, std::string> uids;
  std::vector<SavedNode> saved;
  for (const DataNode* node : ordered)
  {
    SavedNode entry;
    // Counts the nodes saved so far and not those visited, since uids grows only at the end of a
    // successful pass. If the second of three nodes fails, the other two become node0 and node1.
    entry.uid = "node" + std::to_string(uids.size());
    entry.name = node->GetName();
    std::string name;
    entry.hasName = node->GetName(name);
    if (const BaseData* data = node->GetData())
    {
      BaseDataSerializer::Pointer serializer = FindSerializer(data);
      std::string file;
      std::string reason;
      if (!serializer)
        reason = "no serialiser writes data of type " + std::string(data->GetNameOfClass());
      else
      {
        serializer->SetData(data);
        serializer->SetFilenameHint(entry.name);
        serializer->SetWorkingDirectory(directory);
        // An exception from a serialiser costs only its own node: it becomes the reason for
        // leaving the node out, and the loop goes on.
        try
        {
          file = serializer->Serialize();
          if (file.empty())
            reason = std::string("its serialiser ") + serializer->GetNameOfClass() + " wrote nothing";
          else if (!IsSafeFileName(file))
            reason = "its serialiser gave the file name \"" + file + "\", which is no name inside the scene directory";
        }
        catch (const std::exception& exception)
        {
          reason = std::string("its serialiser failed: ") + exception.what();
        }
      }
      // The node is skipped before it enters uids, so nodes derived from it are saved without this
      // source.
      if (!reason.empty())
      {
        Report("The node \"" + entry.name + "\" is left out of the scene: " + reason + ".");
        m_FailedNodes->push_back(const_cast<DataNode*>(node));
        continue;
      }
      entry.dataFile = file;
      entry.dataClass = data->GetNameOfClass();
      entry.dataUID = data->GetUID();
      SaveProperties(data->GetPropertyList(), entry.dataProperties, "the data of the node \"" + entry.name + "\"",
                     report);
    }
    SaveProperties(node->GetPropertyList(), entry.nodeProperties, "the node \"" + entry.name + "\"", report);
    uids[node] = entry.uid;
    saved.push_back(std::move(entry));
  }

  // Sources among the saved nodes.
  if (storage)
    for (std::size_t i = 0, k = 0; i < ordered.size(); ++i)
    {
      // i counts in ordered and k in saved, which keeps the same order without the failed nodes.
      // If the second of three nodes failed, i = 2 belongs to k = 1, so k may advance only for
      // nodes found in uids.
      const auto uid = uids.find(ordered[i]);
      if (uid == uids.end())
        continue;
      const DataStorage::SetOfObjects::ConstPointer sources = storage->GetSources(ordered[i]);
      for (const auto& source : *sources)
      {
        // A source that is not saved is dropped from the list, because ReadScene refuses an index
        // that names an unknown node.
        const auto sourceUid = uids.find(source.GetPointer());
        if (sourceUid != uids.end())
          saved[k].sources.push_back(sourceUid->second);
      }
      ++k;
    }

  const fs::path index = fs::path(directory) / IndexFileName();
  // The index is written under a temporary name and then renamed, so an index from an earlier save
  // stays in place until the new one is complete.
  const fs::path temporary = fs::path(directory) / (std::string(IndexFileName()) + ".partial");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out)
      WriteIndex(out, saved);
    // Closing comes before the test because it flushes the buffer, and a write error such as a
    // full disk may show only then.
    out.close();
    if (!out)
    {
      fs::remove(temporary, error);
      vrexThrow() << "Cannot save a scene: \"" << index.string() << "\" cannot be written.";
    }
  }
  fs::rename(temporary, index, error);
  if (error)
  {
    fs::remove(temporary, error);
    vrexThrow() << "Cannot save a scene: \"" << index.string() << "\" cannot be replaced.";
  }
  return m_FailedNodes->empty();
}

// ReadScene clears the report again, but AddScene does not, so the messages from reading are still
// there for the caller afterwards.
DataStorage::SetOfObjects::Pointer SceneIO::LoadScene(const std::string& directory, DataStorage* storage)
{
  m_Report.clear();
  m_FailedNodes = DataStorage::SetOfObjects::New();
  if (!storage)
    vrexThrow() << "Cannot load the scene in \"" << directory << "\": no data storage is given.";
  return AddScene(ReadScene(directory), storage);
}

// Builds the nodes without needing a storage, so that AddScene can add them later. Damage throws,
// while an unknown property kind or an enumeration that comes back plain only enters the report.
// nodes, dataUIDs and sources of the Scene share one numbering, the position of the node in the
// index.
SceneIO::Scene SceneIO::ReadScene(const std::string& directory)
{
  m_Report.clear();
  m_FailedNodes = DataStorage::SetOfObjects::New();
  px::ModuleRegistry::ProcessAutoLoads();

  const fs::path index = fs::path(directory) / IndexFileName();
  IndexReader reader;
  const std::string problem = reader.Read(index.string());
  if (!problem.empty())
    vrexThrow() << "Cannot load the scene in \"" << directory << "\": its " << IndexFileName()
                << " is damaged or missing (" << problem << ").";
  std::vector<SavedNode>& saved = reader.nodes;
  auto damaged = [&](const std::string& reason) {
    vrexThrow() << "Cannot load the scene in \"" << directory << "\": " << reason;
  };

  // emplace refuses an id that is already present, which reveals duplicates. Sources are checked
  // in a second loop, after all ids are known, because a node may name a source that stands
  // further down.
  std::map<std::string, std::size_t> byUid;
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (!byUid.emplace(saved[i].uid, i).second)
      damaged("the node id \"" + saved[i].uid + "\" appears twice in " + IndexFileName() + ".");
  for (const SavedNode& node : saved)
  {
    for (const std::string& source : node.sources)
      if (!byUid.count(source))
        damaged("the node \"" + node.uid + "\" names the unknown source \"" + source + "\".");
    if (!node.dataFile.empty())
    {
      if (!IsSafeFileName(node.dataFile))
        damaged("the data file name \"" + node.dataFile + "\" does not name a file in the scene directory.");
      // The files are looked for before the first one is read, so a missing file ends the load
      // before time is spent on the others.
      if (!fs::is_regular_file(fs::path(directory) / node.dataFile))
        damaged("the data file \"" + node.dataFile + "\" is missing.");
    }
  }

  // Sources before derivations; a cycle is a damaged index.
  std::vector<std::size_t> order;
  {
    // Each node enters order after its sources. If node 0 names node 1 as its source, visit(0)
    // first runs visit(1), and order becomes 1, 0. Meeting a node that is still in progress means
    // that the links led back to it, which includes a node naming itself. The recursion goes as
    // deep as the longest chain of sources.
    std::vector<int> state(saved.size(), 0); // 0 new, 1 in progress, 2 done
    std::function<void(std::size_t)> visit = [&](std::size_t i) {
      if (state[i] == 2)
        return;
      if (state[i] == 1)
        damaged("the source links of " + std::string(IndexFileName()) + " form a cycle.");
      state[i] = 1;
      for (const std::string& source : saved[i].sources)
        visit(byUid[source]);
      state[i] = 2;
      order.push_back(i);
    };
    for (std::size_t i = 0; i < saved.size(); ++i)
      visit(i);
  }

  // Everything is built before the storage sees a node, so that a failure
  // adds nothing.
  auto report = [this](const std::string& text) { Report(text); };
  Scene scene;
  std::vector<DataNode::Pointer>& built = scene.nodes;
  built.resize(saved.size());
  scene.dataUIDs.resize(saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i)
  {
    const SavedNode& entry = saved[i];
    auto node = DataNode::New();
    try
    {
      if (!entry.dataFile.empty())
      {
        const std::string path = (fs::path(directory) / entry.dataFile).string();
        std::vector<BaseData::Pointer> data;
        {
          // Collects the warnings given while this one file is read, to be stored with its path.
          // The block ends the capture before Report below issues warnings of its own.
          const platform::Diagnostics::WarningCapture capture;
          data = IOUtil::Load(path);
          if (!capture.Texts().empty())
            scene.readWarnings.emplace_back(path, capture.Texts());
        }
        if (data.size() > 1)
          Report("The data file \"" + entry.dataFile + "\" holds " + std::to_string(data.size()) +
                 " data objects; the node \"" + entry.name + "\" gets the first.");
        node->SetData(data.front());
        // Only noted here. AddScene sets the UID, because it depends on which ones the storage
        // already holds.
        scene.dataUIDs[i] = entry.dataUID;
        for (const SavedProperty& property : entry.dataProperties)
          if (BaseProperty::Pointer restored = RestoreProperty(property, report))
            data.front()->GetPropertyList()->SetProperty(property.key, restored);
      }
      for (const SavedProperty& property : entry.nodeProperties)
        if (BaseProperty::Pointer restored = RestoreProperty(property, report))
          node->SetProperty(property.key, restored);
    }
    catch (const std::exception& exception)
    {
      // Throws again with the scene and the node named in front of the reason. The nodes built so
      // far are released with the local scene.
      damaged("the node \"" + entry.name + "\" cannot be restored: " + exception.what());
    }
    // Set after the properties, so the name attribute of the index has the last word.
    if (entry.hasName)
      node->SetName(entry.name);
    built[i] = node;
  }

  scene.order = std::move(order);
  scene.sources.resize(saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i)
    for (const std::string& source : saved[i].sources)
      scene.sources[i].push_back(byUid[source]);
  return scene;
}

// Adds the nodes of the Scene themselves, not copies, in scene.order, so that the sources of a
// node are in the storage before the node is added with them.
DataStorage::SetOfObjects::Pointer SceneIO::AddScene(const Scene& scene, DataStorage* storage)
{
  if (!storage)
    vrexThrow() << "Cannot add a scene: no data storage is given.";
  // The data get their saved UIDs back, unless data of the storage (a scene
  // loaded twice) or an earlier node of this scene have them already: UIDs
  // stay unique, and the later copy keeps its new one.
  std::set<std::string> takenUIDs;
  const DataStorage::SetOfObjects::ConstPointer present = storage->GetAll();
  for (const auto& node : *present)
    if (node && node->GetData())
      takenUIDs.insert(node->GetData()->GetUID());
  for (std::size_t i = 0; i < scene.nodes.size(); ++i)
  {
    BaseData* data = scene.nodes[i]->GetData();
    // A Scene whose dataUIDs or sources are shorter than its nodes is accepted; the absent entries
    // count as no saved UID and no sources.
    const std::string uid = i < scene.dataUIDs.size() ? scene.dataUIDs[i] : std::string();
    // insert fails for a UID that is taken and reserves a free one in the same step. The tests
    // before it keep empty UIDs, and those of nodes without data, out of the set.
    if (data && !uid.empty() && takenUIDs.insert(uid).second)
      data->SetUID(uid);
  }

  auto added = DataStorage::SetOfObjects::New();
  for (const std::size_t i : scene.order)
  {
    auto sources = DataStorage::SetOfObjects::New();
    if (i < scene.sources.size())
      for (const std::size_t source : scene.sources[i])
        sources->push_back(scene.nodes[source]);
    storage->Add(scene.nodes[i], sources);
  }
  // Collected from nodes and not in scene.order, so the caller gets them in the order of the
  // index.
  for (const auto& node : scene.nodes)
    added->push_back(node);
  return added;
}
} // namespace vrex
