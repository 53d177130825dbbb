#include "engine/steps/legacy/external_converter.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/port.h"
#include "utilities/fm/path.h"

namespace {

const char kLibraryName[] = "Gimbal_2_18";
const char kExportName[] = "QLR_ConvertSession";

typedef uint8_t (*ConvertSessionFn)(const char*, const char*, const char*, int32_t, int32_t);

// "Session Converters" in the maker's machine-wide data folder; empty when
// that folder cannot be resolved, so the load fails rather than looking
// somewhere else.
std::string ConvertersFolder() {
  KO_UTIL_NS::FM::WCStPath path(KO_UTIL_NS::eLocalDomain, KO_UTIL_NS::eKorvoAppDataFolder);
  if (!path.IsValid()) return std::string();
  path.Append("Session Converters");
  if (!path.IsValid()) return std::string();
  return path.GetNativePathString().c_str();
}

}  // namespace

CExternalConverter::CExternalConverter() : folder_(ConvertersFolder()) {}

CExternalConverter::CExternalConverter(std::string folder) : folder_(std::move(folder)) {}

CExternalConverter::~CExternalConverter() {
  if (module_) ko_port::FreeLibrary(module_);
}

std::string CExternalConverter::GetLibraryPath() const {
  // Built whole rather than in a fixed buffer: a long folder must not load a
  // cut-off name.
  return folder_ + "/" + kLibraryName + "." + ko_port::SharedLibraryExtension();
}

bool CExternalConverter::Load() {
  if (module_) return true;
  // The first line is the one hosts know; the rest says where the library
  // was looked for and why it did not load there.
  std::string failure = "Failed to load external converter 'Gimbal_2_18'\nFolder searched: ";
  if (folder_.empty()) {
    failure += "none (the machine-wide data folder could not be resolved)";
  } else {
    module_ = ko_port::LoadLibrary(GetLibraryPath().c_str());
    failure += folder_ + "\nLoader: " + ko_port::LastLoaderError();
  }
  if (module_) return true;
  // Short of descriptors or memory, the process says why as data too, for a
  // host to name the cause first.
  if (const int shortage = folder_.empty() ? 0 : ko_port::LastLoaderShortage())
    throw std::system_error(shortage, std::system_category(), failure);
  throw std::runtime_error(failure);
}

uint8_t CExternalConverter::ConvertSession(const char* source, const char* target,
                                           const char* application_id, int major, int minor) {
  if (!module_)
    throw std::runtime_error("CExternalConverter::ConvertSession() - Object not created.");
  auto convert = reinterpret_cast<ConvertSessionFn>(ko_port::FindSymbol(module_, kExportName));
  if (!convert)
    throw std::runtime_error("CExternalConverter::ConvertSession() - Could not find proc in lib");
  return convert(source, target, application_id, major, minor);
}
