// A file mapped into memory and seen as a memory block: read-only, or created
// anew at a given size and writable. The mapping lives as long as the object;
// a file that cannot be mapped (missing, empty, shorter than asked) makes the
// constructor throw boost::interprocess::interprocess_exception.
#pragma once

#include <cstdint>

#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>

#include "utilities/fm/path.h"
#include "utilities/ko_namespace.h"
#include "utilities/memory/memory_block.h"

namespace KO_UTIL_NS {
namespace Utils {

class KO_UTIL_API WCStFileReadMemObj : public WCStConstMemObj {
 public:
  explicit WCStFileReadMemObj(const FM::WCStPath& path);
  ~WCStFileReadMemObj();
  WCStFileReadMemObj(const WCStFileReadMemObj&) = delete;
  WCStFileReadMemObj& operator=(const WCStFileReadMemObj&) = delete;

 private:
  boost::interprocess::file_mapping file_;
  boost::interprocess::mapped_region region_;
};

class KO_UTIL_API WCStFileWriteMemObj : public WCStConstMemObj {
 public:
  // Empties or creates the file (and its folder), sizes it, then maps it.
  WCStFileWriteMemObj(const FM::WCStPath& path, uint64_t size);
  ~WCStFileWriteMemObj();
  WCStFileWriteMemObj(const WCStFileWriteMemObj&) = delete;
  WCStFileWriteMemObj& operator=(const WCStFileWriteMemObj&) = delete;

 private:
  boost::interprocess::file_mapping file_;
  boost::interprocess::mapped_region region_;
};

}  // namespace Utils
}  // namespace KO_UTIL_NS
