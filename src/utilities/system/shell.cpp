#include "utilities/system/shell.h"

#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/path.h"
#include "utilities/fm/path_internal.h"

namespace KO_UTIL_NS {
namespace Utils {

void DefaultSystemBeep() {}

int32_t OpenFolderAndSelectFile(const FM::WCStPath& path) {
  // The desktop opener cannot select a file: it opens the file's folder.
  // The folder comes from the whole path text; a path refused for its length
  // says so rather than opening nothing in particular.
  if (const int32_t refused = FM::detail::TooLongCode(path)) return refused;
  const std::string& text = FM::detail::Text(path.GetPathRef());
  const size_t slash = text.find_last_of('/');
  if (slash == std::string::npos) return eGenericErr;
  const std::string folder = slash == 0 ? std::string("/") : text.substr(0, slash);
  return ko_port::OpenWithDesktop(folder) == 0 ? eNoErr : eGenericErr;
}

int32_t OpenURL(const char* url) {
  const int error = ko_port::OpenWithDesktop(url ? url : "");
  if (error == 0) return eNoErr;
  const int32_t code = ConvertErrorErrno(error);
  return code != eNoErr ? code : eGenericErr;
}

int32_t CopyStringToClipboard(const char*) { return eNoErr; }

}  // namespace Utils
}  // namespace KO_UTIL_NS
