#include "legacy/utility_extras/file_mem_objects.h"

#include <cerrno>

#include "utilities/fm/file_objects.h"
#include "utilities/fm/files.h"
#include "utilities/fm/path_internal.h"

namespace KO_UTIL_NS {
namespace Utils {

namespace bip = boost::interprocess;

namespace {

// A path refused for its length names no file: say so rather than let the
// mapping look for an empty name.
void RefuseTooLong(const FM::WCStPath& path) {
  if (FM::detail::TooLongCode(path)) throw bip::interprocess_exception(bip::error_info(ENAMETOOLONG));
}

}  // namespace

WCStFileReadMemObj::WCStFileReadMemObj(const FM::WCStPath& path) : WCStConstMemObj() {
  RefuseTooLong(path);
  file_ = bip::file_mapping(path.GetNativePathString().c_str(), bip::read_only);
  region_ = bip::mapped_region(file_, bip::read_only, 0,
                               static_cast<std::size_t>(path.GetFileSize()));
  ptr_ = region_.get_address();
  size_ = region_.get_size();
}

WCStFileReadMemObj::~WCStFileReadMemObj() {
  // The base must not free mapped memory; the members unmap, then close.
  ptr_ = nullptr;
}

WCStFileWriteMemObj::WCStFileWriteMemObj(const FM::WCStPath& path, uint64_t size)
    : WCStConstMemObj() {
  RefuseTooLong(path);
  {
    FM::WCStFileCreate file(path, eCreateAlways, eReadWritePerm, 420);
    file.SetFileSize(size);
  }
  file_ = bip::file_mapping(path.GetNativePathString().c_str(), bip::read_write);
  region_ = bip::mapped_region(file_, bip::read_write, 0, static_cast<std::size_t>(size));
  ptr_ = region_.get_address();
  size_ = region_.get_size();
}

WCStFileWriteMemObj::~WCStFileWriteMemObj() { ptr_ = nullptr; }

}  // namespace Utils
}  // namespace KO_UTIL_NS
