#ifndef QVREX_PROFILE_TEST_SUPPORT_H
#define QVREX_PROFILE_TEST_SUPPORT_H

// Test support shared by the registration UI tests: the algorithm libraries of
// the build, and their profiles read with Qt's own XML reader (independent of
// the framework's profile parser).

#include <crgDeploymentDLLDirectoryBrowser.h>

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <map>
#include <string>
#include <vector>

namespace vrex_test
{
  using ValueMap = std::map<std::string, std::vector<std::string>>;

  /** The element texts of a profile, by tag: direct children of "Profile", of its
   * "Characteristics" and of its "Keywords". */
  struct ProfileValues
  {
    bool parsed = false;
    ValueMap top;
    ValueMap characteristics;
    ValueMap keywords;

    std::vector<std::string> Top(const std::string& tag) const { return Get(top, tag); }
    std::vector<std::string> Characteristic(const std::string& tag) const { return Get(characteristics, tag); }
    std::vector<std::string> Keywords() const { return Get(keywords, "Keyword"); }

    static std::vector<std::string> Get(const ValueMap& map, const std::string& tag)
    {
      const auto pos = map.find(tag);
      return pos == map.end() ? std::vector<std::string>() : pos->second;
    }
  };

  inline ProfileValues ReadProfileWithQt(const std::string& profileText)
  {
    ProfileValues values;
    QXmlStreamReader reader(QString::fromStdString(profileText));
    std::vector<std::string> path;
    while (!reader.atEnd())
    {
      reader.readNext();
      if (reader.isStartElement())
      {
        const std::string name = reader.name().toString().toStdString();
        if (path.empty() && name != "Profile")
        {
          return ProfileValues();
        }
        const bool container = path.size() == 1 && (name == "Characteristics" || name == "Keywords");
        if (path.empty() || container)
        {
          path.push_back(name);
          continue;
        }
        const std::string text =
          reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
        if (path.size() == 1)
        {
          values.top[name].push_back(text);
        }
        else if (path.back() == "Characteristics")
        {
          values.characteristics[name].push_back(text);
        }
        else
        {
          values.keywords[name].push_back(text);
        }
      }
      else if (reader.isEndElement() && !path.empty())
      {
        path.pop_back();
        if (path.empty())
        {
          values.parsed = true;
          break;
        }
      }
    }
    if (reader.hasError())
    {
      return ProfileValues();
    }
    return values;
  }

  inline std::string Join(const std::vector<std::string>& values, const char* separator)
  {
    std::string result;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      result += (i > 0 ? separator : "") + values[i];
    }
    return result;
  }

  /** The records of a scan of the build's library folder. */
  inline crg::deployment::DLLDirectoryBrowser::DLLInfoListType ScanBuildLibraries()
  {
    auto browser = crg::deployment::DLLDirectoryBrowser::New();
    browser->addDLLSearchLocation(CRG_LIBRARY_DIR);
    browser->update();
    return browser->getLibraryInfos();
  }
}

#endif
