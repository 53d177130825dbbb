// This library's build of the XML tree builder reads its file through a
// read-only mapping. A file that cannot be mapped (missing, empty) throws
// the mapping's exception from here, as the mapping object documents.
#include "legacy/utility_extras/file_mem_objects.h"
#include "utilities/fm/path_internal.h"
#include "utilities/xml/xml_tree_builder.h"

namespace KO_UTIL_NS {
namespace XML {

int32_t CXMLTreeBuilder::BuildFromFile(const FM::WCStPath& path) {
  if (const int32_t refused = FM::detail::TooLongCode(path)) return refused;
  const Utils::WCStFileReadMemObj file(path);
  return BuildFromSingleBuffer(static_cast<const char*>(file.GetPtr()),
                               static_cast<size_t>(file.GetPtrSize()));
}

}  // namespace XML
}  // namespace KO_UTIL_NS
