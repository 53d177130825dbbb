// The system folders, resolved through the platform layer's folder
// services; the company folders sit under "Korvo Labs" in them.
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/path_internal.h"

namespace KO_UTIL_NS {
namespace FM {

namespace {

// Each kind names the folder that a table row starts from. kNone has no folder, so the trash,
// libraries and audio-components rows always end in eFMNoSuchSystemFolder.
enum class Base { kNone, kByDomain, kSystem, kDesktop, kTemp, kCurrent, kRoot, kSharedUser,
                  kStartup, kSharedPrograms, kDocuments };

struct FolderRow {
  Base base;
  const char* subfolder;
};

// Indexed by the WESystemFolders value, so row order must follow the enum one to one (25 rows for
// values 0 to 24). A new folder needs a row here and a new upper bound in
// CreateSystemFolderPathRef. A null subfolder means the base folder itself.
const FolderRow kFolders[] = {
    {Base::kSystem, nullptr},                                        // 0 eSystemFolder
    {Base::kDesktop, nullptr},                                       // 1 eDesktopFolder
    {Base::kByDomain, nullptr},                                      // 2 ePreferencesFolder
    {Base::kByDomain, "Korvo Labs/Preferences"},                     // 3
    {Base::kTemp, nullptr},                                          // 4 eTemporaryFolder
    {Base::kNone, nullptr},                                          // 5 eTrashFolder
    {Base::kCurrent, nullptr},                                       // 6 eCurrentFolder
    {Base::kRoot, nullptr},                                          // 7 eRootFolder
    {Base::kNone, nullptr},                                          // 8 eLibrariesFolder
    {Base::kNone, nullptr},                                          // 9 eAudioComponentsFolder
    {Base::kByDomain, nullptr},                                      // 10 eCacheFolder
    {Base::kByDomain, "Korvo Labs/Caches"},                          // 11
    {Base::kByDomain, nullptr},                                      // 12 eAppDataFolder
    {Base::kByDomain, "Korvo Labs"},                                 // 13
    {Base::kSharedUser, nullptr},                                    // 14
    {Base::kSharedUser, "Korvo Labs"},                               // 15
    {Base::kByDomain, "Korvo Labs/Orrery"},                          // 16
    {Base::kByDomain, "Korvo Labs/Preferences"},                     // 17
    {Base::kByDomain, "Korvo Labs/Marlin Config"},                   // 18
    {Base::kByDomain, "Korvo Labs/Korvo Plugin Server/V13"},         // 19
    {Base::kByDomain, "Korvo Labs/Logs"},                            // 20
    {Base::kByDomain, "Korvo Labs/boost_korvo_interprocess"},        // 21
    {Base::kStartup, nullptr},                                       // 22
    {Base::kSharedPrograms, "VST3"},                                 // 23
    {Base::kDocuments, "VST3 Presets"},                              // 24
};

// Folders the shell would create when missing are created here too.
bool EnsureFolder(const std::string& path) {
  // An empty text means the platform gave no folder; false makes BaseFolder answer with an empty
  // text, which its caller reports as eFMNoSuchSystemFolder.
  if (path.empty()) return false;
  boost::system::error_code ec;
  // The error_code overloads report failure through ec instead of throwing, so a folder that
  // cannot be made only yields false.
  if (boost::filesystem::is_directory(path, ec)) return true;
  boost::filesystem::create_directories(path, ec);
  // create_directories also makes every missing parent; the second is_directory confirms that a
  // folder now stands at the path.
  return !ec && boost::filesystem::is_directory(path, ec);
}

// The base folder's text; empty when the kind has none in this domain.
std::string BaseFolder(Base base, WEFoldersDomain domain) {
  // For kByDomain, eLocalDomain uses the machine data folder and both user domains use the user
  // data folder. eSystemDomain leaves the text empty, so EnsureFolder fails and the row has no
  // folder.
  switch (base) {
    case Base::kByDomain: {
      std::string folder;
      if (domain == eLocalDomain)
        folder = ko_port::MachineDataFolder();
      else if (domain == eUserDomain || domain == eUserLocalDomain)
        folder = ko_port::UserDataFolder();
      return EnsureFolder(folder) ? folder : std::string();
    }
    case Base::kSystem: return ko_port::SystemLibraryFolder();
    // Only the local and user domains have a desktop; eSystemDomain and eUserLocalDomain get an
    // empty text.
    case Base::kDesktop:
      if (domain == eLocalDomain) return ko_port::DesktopFolder(true);
      if (domain == eUserDomain) return ko_port::DesktopFolder(false);
      return std::string();
    case Base::kTemp: return ko_port::TempFolder();
    case Base::kCurrent: return ko_port::CurrentFolder();
    case Base::kRoot: return ko_port::SystemDrive();
    // The domain is ignored here: every domain gets the user data folder.
    case Base::kSharedUser: {
      const std::string folder = ko_port::UserDataFolder();
      return EnsureFolder(folder) ? folder : std::string();
    }
    case Base::kStartup: {
      const std::string folder = ko_port::AutostartFolder();
      return EnsureFolder(folder) ? folder : std::string();
    }
    case Base::kSharedPrograms: return ko_port::SharedProgramsFolder();
    case Base::kDocuments: return ko_port::DocumentsFolder();
    case Base::kNone: break;
  }
  return std::string();
}

}  // namespace

int32_t CreateSystemFolderPathRef(WEFoldersDomain domain, WESystemFolders folder,
                                  WTPathType*& out) {
  // Cleared first so that each early error return leaves out null.
  out = nullptr;
  // Tried first, as on current systems: the public folder for the shared
  // user data, the profile folder for the user's root.
  std::string special;
  if (folder == eSharedUserDataFolder) special = ko_port::PublicFolder();
  if (folder == eKorvoSharedUserDataFolder) {
    special = ko_port::PublicFolder();
    if (!special.empty()) special += "/Korvo Labs";
  }
  // Only the user domain takes the home folder for the root; other domains fall through to the
  // table's kRoot row, the system drive.
  if (folder == eRootFolder && domain == eUserDomain) special = ko_port::HomeFolder();
  // If making the special reference fails, out is null again and the table lookup below is tried
  // instead.
  if (!special.empty() && CreatePathRefFromString(special.c_str(), out, true) == eNoErr)
    return eNoErr;

  const int index = static_cast<int>(folder);
  // The argument is an enum, but any int can be cast into it; values outside the table are refused
  // before indexing.
  if (index < 0 || index > static_cast<int>(eVST3PresetsFolder)) return eFMNoSuchSystemFolder;
  const FolderRow& row = kFolders[index];
  const std::string base = BaseFolder(row.base, domain);
  if (base.empty()) return eFMNoSuchSystemFolder;
  int32_t err = CreatePathRefFromString(base.c_str(), out, true);
  if (err) return err;
  // CreatePathRef extends out in place. For example, eKorvoCacheFolder in eUserDomain becomes the
  // user data folder with row 11's two-level subfolder, ending in "Caches", appended.
  if (row.subfolder) err = CreatePathRef(out, row.subfolder, out);
  return err;
}

}  // namespace FM
}  // namespace KO_UTIL_NS
