// The tree builder's file forms.
#include <string>

#include "utilities/errors/error_codes.h"
#include "utilities/fm/file_objects.h"
#include "utilities/fm/files.h"
#include "utilities/fm/path.h"
#include "utilities/fm/path_internal.h"
#include "utilities/memory/memory_block.h"
#include "utilities/xml/xml_tree_builder.h"

namespace KO_UTIL_NS {
namespace XML {

namespace {
const int32_t kEmptyFile = -1039;  // not named in the catalogue
}

// The legacy library's build maps the file instead (legacy/utility_extras).
#ifndef KO_GIMBAL_BUILD
int32_t CXMLTreeBuilder::BuildFromFile(const FM::WCStPath& path) {
  if (const int32_t refused = FM::detail::TooLongCode(path)) return refused;
  if (!path.IsExist()) return eFMFileNotFound;
  if (path.GetFileSize() == 0) return kEmptyFile;
  FM::WCStFileRead file(path);
  if (file.GetError()) return file.GetError();
  Utils::WCStMemObj block;
  const int32_t err = file.ReadToWCStMemObj(block);
  if (err) return err;
  return BuildFromWCStMemObj(block);
}
#endif

namespace {

int32_t WriteWhole(WTOpenFileType* file, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    size_t written = 0;
    const int32_t err = FM::WriteToFile(file, data, left, written);
    if (err) return err;
    if (written == 0) return eFMWriteFailed;
    data += written;
    left -= written;
  }
  return eNoErr;
}

}  // namespace

int32_t CXMLTreeBuilder::AppendToOpenFile(WTOpenFileType* file) const {
  std::string text;
  const int32_t err = WriteToString(text);
  return err ? err : WriteWhole(file, text);
}

int32_t CXMLTreeBuilder::WriteToDataFork(const FM::WCStPath& path) const {
  // The text first: a tree that cannot be written must not cost the file.
  std::string text;
  const int32_t err = WriteToString(text);
  if (err) return err;
  FM::WCStFileCreate file(path, eCreateAlways, eReadWritePerm, 0644);
  if (!file.IsValid()) return file.GetError();
  return WriteWhole(file.GetFileRef(), text);
}

}  // namespace XML
}  // namespace KO_UTIL_NS
