#ifndef CRG_DEPLOYMENT_TEST_LIBRARY_INFO_H
#define CRG_DEPLOYMENT_TEST_LIBRARY_INFO_H

// What a deployment test library reports, shared by the libraries and the
// tests that check it. Header-only so that each library carries its own copy.

#include <string>

#include "crgUID.h"

namespace crg
{
  namespace deployment
  {
    namespace testing
    {
      inline crg::algorithm::UID::Pointer createTestUID(const std::string& libraryName)
      {
        return crg::algorithm::UID::New("org.vrex.test", "Deployment." + libraryName, "1.0.0",
                                        "test build of " + libraryName);
      }

      inline std::string testProfile(const std::string& libraryName)
      {
        return "<Profile>;<Description>Deployment test library " + libraryName + "</Description>;</Profile>";
      }

      /** Logbook text the library writes when it creates an algorithm. */
      inline std::string instanceMessage(const std::string& libraryName)
      {
        return "Deployment test library " + libraryName + " creates its algorithm.";
      }

      /** Logbook text the library's algorithm writes while it determines a registration. */
      inline std::string determinationMessage(const std::string& libraryName)
      {
        return "Algorithm of deployment test library " + libraryName + " determines a registration.";
      }
    }
  }
}

#endif
