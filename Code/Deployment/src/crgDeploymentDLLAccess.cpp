/*
 * Opens algorithm libraries, checks them, reads their UID and profile, and creates algorithm
 * instances from them. openDeploymentDLL tests the file, loads it and passes the handle to
 * validateOpenedLibrary, which checks the interface version before it calls the other entry points
 * and then builds a DLLHandle record. A library opened this way stays open until
 * closeDeploymentDLL is called with the record, whereas the peek functions open, copy and close
 * within one call. getRegistrationAlgorithm needs a record whose library is still open. Failures
 * are reported as exceptions that name the file where one is known.
 */
#include "crgDeploymentDLLAccess.h"

#include <sstream>

#include <dlfcn.h>

#include <itksys/SystemTools.hxx>

#include "crgDeploymentSynchronizer.h"
#include "crgExceptionObject.h"
#include "crgFileDispatch.h"
#include "crgInvalidAlgorithmException.h"
#include "crgInvalidDLLException.h"
#include "crgInvalidInterfaceVersionException.h"
#include "crgInvalidUIDException.h"
#include "crgMissingSymbolException.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgUID.h"

#ifndef CRG_DEPLOYMENT_FRAMEWORK_VERSION_MAJOR
#error "CRG_DEPLOYMENT_FRAMEWORK_VERSION_MAJOR must be defined by the build"
#endif
#ifndef CRG_DEPLOYMENT_FRAMEWORK_VERSION_MINOR
#error "CRG_DEPLOYMENT_FRAMEWORK_VERSION_MINOR must be defined by the build"
#endif

namespace crg
{
  namespace deployment
  {
    namespace
    {
      using DynamicLoader = itksys::DynamicLoader;

      /** The loader's text of its last error; empty when it has none. */
      std::string lastLoaderError()
      {
        // A std::string must not be built from a null pointer, so a missing text becomes an empty
        // string. Reading may also clear the loader's error, as dlerror does, so one failure
        // should be read once.
        const char* note = DynamicLoader::LastError();
        return note ? std::string(note) : std::string();
      }

      /** The operating system's loader searches its library paths for a name
       * without a directory part instead of taking the file that was checked;
       * such a name is therefore opened as a path relative to the working
       * directory. */
      std::string pathForLoader(const std::string& libraryFilePath)
      {
        // Either kind of separator counts as a directory part: "libA.so" becomes "./libA.so",
        // while "plugins/libA.so" and "/opt/libA.so" are returned unchanged.
        if (libraryFilePath.find('/') == std::string::npos && libraryFilePath.find('\\') == std::string::npos)
        {
          return "./" + libraryFilePath;
        }
        return libraryFilePath;
      }

      /** Keeps an open library loaded until the process ends. An algorithm,
       * and every registration it determines, runs code compiled into its
       * library (ITK's transform templates among it); once a library has
       * handed out an algorithm, closing the library's handle must not unmap
       * that code while such objects may still live. */
      void keepLibraryLoadedForProcess(const std::string& libraryFilePath)
      {
        // RTLD_NOLOAD loads nothing: it finds the library if it is already in the process, and
        // RTLD_NODELETE is then added to it. The path must take the same form as in
        // openDeploymentDLL, hence pathForLoader here too. A null result leaves everything as it
        // was.
        if (void* pinned = dlopen(pathForLoader(libraryFilePath).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        {
          // Gives back the reference that dlopen has just taken. The no-delete mark stays with the
          // library, and the record's own handle still needs its own close.
          dlclose(pinned);
        }
      }

      /** A record that names an open library: not null, with a library handle. */
      void requireOpenLibraryRecord(const DLLHandle* pDLLHandle)
      {
        // The null test comes first because the handle test, and the message it builds, read the
        // record.
        if (!pDLLHandle)
        {
          crgGenericDefaultExceptionMacro(<< "Error. Passed DLL info pointer is NULL.");
        }
        if (!pDLLHandle->getLibraryHandle())
        {
          crgGenericExceptionMacro(InvalidDLLException,
                                   << "Error. Passed library handle is not valid. File path:"
                                   << pDLLHandle->getLibraryFilePath()
                                   << "; handle: " << static_cast<const void*>(pDLLHandle->getLibraryHandle()));
        }
      }

      // Casts the address found by the loader to the type of the entry point. The cast checks
      // nothing, so TFunctionPointer must be the type that belongs to symbolName, and the caller
      // must test the result for null before calling it.
      template <typename TFunctionPointer>
      TFunctionPointer resolveSymbol(DynamicLoader::LibraryHandle libraryHandle, const char* symbolName)
      {
        return reinterpret_cast<TFunctionPointer>(DynamicLoader::GetSymbolAddress(libraryHandle, symbolName));
      }

      /** The part of opening that runs while the library is open; the caller
       * closes the library when anything here throws. */
      DLLHandle::Pointer validateOpenedLibrary(DynamicLoader::LibraryHandle libraryHandle, const std::string& path)
      {
        // The version entry point is resolved on its own first, because the remaining ones are
        // looked at after the version has been accepted.
        const auto versionFunction =
          resolveSymbol<DLLInterfaceVersionFunctionPointer>(libraryHandle, DLLInterfaceVersionSymbolName);
        if (!versionFunction)
        {
          crgGenericExceptionMacro(MissingSymbolException,
                                   << "Error. DLL seems to be invalid; crgGetDLLInterfaceVersion symbol is missing. "
                                      "File path: "
                                   << path << ". Error note: " << lastLoaderError());
        }

        // The entry point writes its numbers through references; starting at 0 keeps both values
        // defined if it leaves one unset.
        unsigned int major = 0;
        unsigned int minor = 0;
        versionFunction(major, minor);
        // This test has to stay ahead of the calls below: with a different major version the other
        // entry points may have other signatures, and calling them through the host's pointer
        // types would be undefined behaviour.
        if (!checkDLLInterfaceVersion(major, minor))
        {
          crgGenericExceptionMacro(InvalidInterfaceVersionException,
                                   << "Error. DLL seems to have wrong deployment interface version. File path:" << path
                                   << "; DLL version: " << major << "." << minor
                                   << "; host version: " << DeploymentInterfaceVersionMajor << "."
                                   << DeploymentInterfaceVersionMinor);
        }

        const auto uidFunction = resolveSymbol<DLLAlgorithmUIDFunctionPointer>(libraryHandle, DLLAlgorithmUIDSymbolName);
        const auto instanceFunction =
          resolveSymbol<DLLAlgorithmInstanceFunctionPointer>(libraryHandle, DLLAlgorithmInstanceSymbolName);
        const auto profileFunction =
          resolveSymbol<DLLAlgorithmProfileFunctionPointer>(libraryHandle, DLLAlgorithmProfileSymbolName);
        // The note tells of the last failed resolution of the three.
        const std::string note = lastLoaderError();

        // All three entry points are required even for a peek, which never creates an algorithm.
        // If several are missing, the exception names the first in the order UID, profile,
        // instance.
        if (!uidFunction)
        {
          crgGenericExceptionMacro(MissingSymbolException,
                                   << "Error. DLL seems to be invalid; crgGetRegistrationAlgorithmUID symbol is "
                                      "missing. File path: "
                                   << path << ". Error note: " << note);
        }
        if (!profileFunction)
        {
          crgGenericExceptionMacro(MissingSymbolException,
                                   << "Error. DLL seems to be invalid; crgGetRegistrationAlgorithmProfile symbol is "
                                      "missing. File path: "
                                   << path << ". Error note: " << note);
        }
        if (!instanceFunction)
        {
          crgGenericExceptionMacro(MissingSymbolException,
                                   << "Error. DLL seems to be invalid; crgGetRegistrationAlgorithmInstance symbol is "
                                      "missing. File path: "
                                   << path << ". Error note: " << note);
        }

        // Declared outside the block below so that the host's copy outlives the library's own UID
        // object.
        crg::algorithm::UID::Pointer spHostUID;
        std::string profile;
        {
          // The library's UID object is released here, while the library is
          // certainly still open.
          crg::algorithm::UID::ConstPointer spLibraryUID;
          // The entry point fills the smart pointer passed to it. If it leaves the pointer null,
          // opening fails, since a record cannot exist without a UID.
          uidFunction(spLibraryUID);
          if (spLibraryUID.IsNull())
          {
            crgGenericExceptionMacro(InvalidUIDException, << "Error. DLL returns NULL pointer as UID. File path: "
                                                          << path);
          }

          // The library writes straight into a string owned by the host, so both must be built
          // with the same std::string layout and a shared allocator.
          profileFunction(profile);

          // The UID is built anew from its four parts, so the record refers to no object made by
          // the library and can still be read after the library has been closed.
          spHostUID = crg::algorithm::UID::New(spLibraryUID->getNamespace(), spLibraryUID->getName(),
                                               spLibraryUID->getVersion(), spLibraryUID->getBuildTag());
        }

        return DLLHandle::New(libraryHandle, spHostUID, path, profile);
      }
    }

    // A suffix defined by the build takes precedence over the platform defaults, and ".so" remains
    // where none of the cases applies. The defaults include the dot, and the name checks search
    // for the text exactly as returned.
    std::string getDeploymentDLLExtension()
    {
      std::string extension = ".so";
#if defined(CRG_DEPLOYMENT_SHARED_LIBRARY_SUFFIX)
      extension = CRG_DEPLOYMENT_SHARED_LIBRARY_SUFFIX;
#elif defined(__APPLE__)
      extension = ".dylib";
#elif defined(_WIN32)
      extension = ".dll";
#endif
      return extension;
    }

    // Joins the framework version numbers to the fixed start of the name: major 2 and minor 1 give
    // "crgx-2-1". The underscore that ends the prefix in a file name is added by
    // checkFileNameIsCRGXCompliant.
    std::string getDeploymentDLLCRGXPrefix()
    {
      std::ostringstream prefix;
      prefix << "crgx"
             << "-" << CRG_DEPLOYMENT_FRAMEWORK_VERSION_MAJOR << "-" << CRG_DEPLOYMENT_FRAMEWORK_VERSION_MINOR;
      return prefix.str();
    }

    // The extension is searched for anywhere in the passed text, not just at its end, so with
    // ".so" a versioned name such as "libA.so.2" passes too. The file itself is not touched.
    bool checkNameIsSharedLibrary(const char* fileName)
    {
      if (!fileName)
      {
        crgGenericDefaultExceptionMacro(<< "Error. File name pointer to check is NULL. Cannot determine if its an "
                                           "library.");
      }
      return std::string(fileName).find(getDeploymentDLLExtension()) != std::string::npos;
    }

    bool checkFileNameIsCRGXCompliant(const char* fileName)
    {
      if (!fileName)
      {
        crgGenericDefaultExceptionMacro(<< "Error. File name pointer to check is NULL. Cannot determine if its name is "
                                           "compliant to the naming style for deployed algorithms.");
      }
      const std::string bareName = crg::core::FileDispatch::getFullName(fileName);
      // The underscore closes the version number. Without it, the prefix "crgx-1-1" would also
      // accept "crgx-1-10_A.so", a library for minor version 10.
      const std::string prefix = getDeploymentDLLCRGXPrefix() + "_";
      // A name shorter than the prefix compares as unequal, so it needs no length test of its own.
      return bareName.compare(0, prefix.size(), prefix) == 0 &&
             bareName.find(getDeploymentDLLExtension()) != std::string::npos;
    }

    // The minor number has no influence: a host with interface version 2.0 accepts a library with
    // 2.7 and refuses one with 3.0.
    bool checkDLLInterfaceVersion(unsigned int& major, unsigned int& /*minor*/)
    {
      return major == DeploymentInterfaceVersionMajor;
    }

    // The file tests come before loading because loading already runs the library's static
    // initialisers. Dropping the returned record does not close the library; the caller has to
    // pass the record to closeDeploymentDLL.
    DLLHandle::Pointer openDeploymentDLL(const char* libraryFilePath)
    {
      if (!libraryFilePath)
      {
        crgGenericDefaultExceptionMacro(<< "Error. Passed pointer to the library file name is NULL.");
      }

      const std::string path(libraryFilePath);
      // The second argument demands a file, so an existing directory is refused here as well.
      if (!itksys::SystemTools::FileExists(path, true))
      {
        crgGenericExceptionMacro(InvalidDLLException, << "Error. Passed library file does not exist. File path: "
                                                      << path);
      }
      if (!checkNameIsSharedLibrary(libraryFilePath))
      {
        crgGenericExceptionMacro(InvalidDLLException,
                                 << "Error. Passed library file seems not to be a valid shared library (wrong file "
                                    "extension). File path: "
                                 << path);
      }

      // The loader gets the adjusted path, whereas the record and the messages keep the path as it
      // was passed.
      DynamicLoader::LibraryHandle libraryHandle = DynamicLoader::OpenLibrary(pathForLoader(path));
      if (!libraryHandle)
      {
        crgGenericExceptionMacro(InvalidDLLException,
                                 << "Error. Passed library cannot be loaded; seems not to be a valid DLL. File path:"
                                 << path << ". Error note: " << lastLoaderError());
      }

      try
      {
        // On success the duty to close the handle passes to the caller, together with the record.
        return validateOpenedLibrary(libraryHandle, path);
      }
      catch (...)
      {
        // Whatever failed, also inside an entry point: the library leaves the
        // process again before the exception goes on.
        DynamicLoader::CloseLibrary(libraryHandle);
        // Rethrows the exception with its own type, so callers can still tell a missing symbol
        // from a wrong version or a null UID.
        throw;
      }
    }

    DLLHandle::Pointer openDeploymentDLL(const std::string& libraryFilePath)
    {
      return openDeploymentDLL(libraryFilePath.c_str());
    }

    // A record must be closed once at most and gives no algorithms afterwards. Its handle value is
    // not reset here, so the null test in requireOpenLibraryRecord does not recognise a closed
    // record.
    void closeDeploymentDLL(const DLLHandle* pDLLHandle)
    {
      requireOpenLibraryRecord(pDLLHandle);
      if (!DynamicLoader::CloseLibrary(pDLLHandle->getLibraryHandle()))
      {
        crgGenericExceptionMacro(InvalidDLLException,
                                 << "Error. Passed library cannot be closed; seems not to be a valid DLL. File path:"
                                 << pDLLHandle->getLibraryFilePath() << ". Error note: " << lastLoaderError());
      }
    }

    // If opening fails, both output arguments keep their old values. If closing is the step that
    // fails, they are already filled when the exception reaches the caller.
    void peekDeploymentDLL(const char* libraryFilePath, itk::SmartPointer<const crg::algorithm::UID>& spAlgorithmUID,
                           std::string& algorithmProfile)
    {
      DLLHandle::Pointer spHandle = openDeploymentDLL(libraryFilePath);

      try
      {
        const crg::algorithm::UID* pUID = spHandle->getAlgorithmUID();
        // The temporary smart pointer from New lives until the end of the statement, so the UID
        // still exists when the output argument takes its own reference.
        spAlgorithmUID =
          crg::algorithm::UID::New(pUID->getNamespace(), pUID->getName(), pUID->getVersion(), pUID->getBuildTag())
            .GetPointer();
        algorithmProfile = spHandle->getAlgorithmProfileStr();
      }
      catch (...)
      {
        // A peek never leaves its library open.
        DynamicLoader::CloseLibrary(spHandle->getLibraryHandle());
        throw;
      }

      // Closing stands outside the try block: if it throws, the handler above must not close the
      // same handle a second time.
      closeDeploymentDLL(spHandle);
    }

    void peekDeploymentDLL(const std::string& libraryFilePath,
                           itk::SmartPointer<const crg::algorithm::UID>& spAlgorithmUID, std::string& algorithmProfile)
    {
      peekDeploymentDLL(libraryFilePath.c_str(), spAlgorithmUID, algorithmProfile);
    }

    itk::SmartPointer<const crg::algorithm::UID> peekDeploymentDLL(const char* libraryFilePath)
    {
      itk::SmartPointer<const crg::algorithm::UID> spAlgorithmUID;
      // The profile is read because the full peek delivers it, and is then dropped.
      std::string profile;
      peekDeploymentDLL(libraryFilePath, spAlgorithmUID, profile);
      return spAlgorithmUID;
    }

    itk::SmartPointer<const crg::algorithm::UID> peekDeploymentDLL(const std::string& libraryFilePath)
    {
      return peekDeploymentDLL(libraryFilePath.c_str());
    }

    itk::SmartPointer<crg::algorithm::RegistrationAlgorithmBase> getRegistrationAlgorithm(const DLLHandle* pDLLHandle)
    {
      itk::SmartPointer<crg::algorithm::RegistrationAlgorithmBase> spAlgorithm;
      requireOpenLibraryRecord(pDLLHandle);

      // The entry point is looked up for each call, since the record stores the library handle but
      // no function pointers.
      const auto instanceFunction =
        resolveSymbol<DLLAlgorithmInstanceFunctionPointer>(pDLLHandle->getLibraryHandle(), DLLAlgorithmInstanceSymbolName);
      if (!instanceFunction)
      {
        crgGenericExceptionMacro(MissingSymbolException,
                                 << "Error. DLL seems to be invalid; crgGetRegistrationAlgorithmInstance symbol is "
                                    "missing. File path: "
                                 << pDLLHandle->getLibraryFilePath() << ". Error note: " << lastLoaderError());
      }

      // A new sync object goes along with each request, so that the library can adopt the host's
      // current logbook before it creates the algorithm.
      instanceFunction(spAlgorithm, Synchronizer::getSyncObject());

      if (spAlgorithm.IsNull())
      {
        crgGenericExceptionMacro(InvalidAlgorithmException,
                                 << "Error. DLL returns NULL pointer as pointer to an algorithm instance. File path: "
                                 << pDLLHandle->getLibraryFilePath());
      }
      // Pinning waits until an algorithm exists. A library that returned null has handed out
      // nothing and can still be unloaded by closeDeploymentDLL.
      keepLibraryLoadedForProcess(pDLLHandle->getLibraryFilePath());
      return spAlgorithm;
    }
  }
}
