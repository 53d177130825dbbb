// The library's error catalogue: 0 is success, failures are negative codes
// grouped by area. Also the translation of system error values into codes.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

enum : int32_t {
  eNoErr = 0,
  eGenericErr = -1,
  eUserCanceled = -2,
  eNotANumber = -12,
  eNotJustANumber = -13,
  eNegativeNumber = -14,
  eOutOfRangeNumber = -19,
  eValueWrongSize = -30,

  eFMFileNotFound = -1002,
  eFMFileAllreadyExists = -1003,
  eFMPermissionErr = -1006,
  eFMBusyErr = -1007,
  eFMReadFailed = -1011,
  eFMIllegalPathRef = -1012,
  eFMNoSuchSystemFolder = -1016,
  eFMWrongParameters = -1017,
  eFMIsNotAFolder = -1018,
  eFMIsAFolder = -1019,
  eFMIsNotAFile = -1020,
  eFMDeleteFailed = -1022,
  eFMCreateFailed = -1023,
  eFMPathTooLong = -1024,
  eFMIOError = -1025,
  eFMIllegalOpenFileRef = -1026,
  eFMDiskFull = -1027,
  eFMFileNotEmpty = -1028,
  eFMEndOfFolder = -1029,
  eFMSamePath = -1030,
  eFMPathTooShort = -1031,
  eFMIncompletePath = -1032,
  eFMIsNoAFileSystemLink = -1033,
  eFMWriteFailed = -1036,

  eBundleExecutableNotFound = -2007,

  eMemNewFailed = -4001,
  eMemNullPointer = -4003,
  eMemOutOfMemory = -4009,

  eXMLParserFailed = -6001,
  eXMLElementUninitalized = -6005,
  eXMLElementIncomplete = -6006,
  eXMLAttribMissing = -6007,
};

// The name of a code, "Unnamed error" for codes the catalogue lacks.
KO_UTIL_API const char* WTErrName(int32_t code);

// Windows system error value to catalogue code (kept for callers that carry
// such values); unknown values give -1.
KO_UTIL_API int32_t ConvertErrorWIN(uint32_t windows_error);

// The errno twin of ConvertErrorWIN: the same results for the same causes
// (ENOENT -1002, EEXIST -1003, ENOMEM -4009, ...), -1 otherwise.
KO_UTIL_API int32_t ConvertErrorErrno(int error_number);

}  // namespace KO_UTIL_NS
