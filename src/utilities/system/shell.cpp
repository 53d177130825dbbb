#include "utilities/system/shell.h"

#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/path.h"

namespace KO_UTIL_NS {
namespace Utils {

void DefaultSystemBeep() {}

int32_t OpenFolderAndSelectFile(const FM::WCStPath& path) {
  const WCFixedString<1023> folder = path.GetParent().GetNativePathString();
  return ko_port::OpenWithDesktop(folder.c_str()) == 0 ? eNoErr : eGenericErr;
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
