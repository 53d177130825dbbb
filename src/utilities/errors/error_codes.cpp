/*
 * Gives names to the library's negative error codes and translates system error numbers into them.
 * kNames pairs codes with names for WTErrName's lookup; ConvertErrorWIN and ConvertErrorErrno map
 * a system number onto the same small set of codes, 0 to 0 and anything they don't list to -1.
 * Some converter results, -2012, -2013 and -2014, have no row in kNames, so WTErrName names them
 * "Unnamed error".
 */
#include "utilities/errors/error_codes.h"

#include <cerrno>

namespace KO_UTIL_NS {

namespace {

// One row of the name table: the code as the library returns it and its name as a string literal.
struct NamedCode {
  int32_t code;
  const char* name;
};

// Ordered by descending code within each area.
const NamedCode kNames[] = {
    {0, "eNoErr"},
    {-1, "eGenericErr"},
    {-2, "eUserCanceled"},
    {-3, "eUnknownErr"},
    {-4, "eExceptionErr"},
    {-5, "eEndianError"},
    {-6, "eThreadSafeError"},
    {-7, "eSomeThingNotInitailzed"},
    {-8, "eWrongObjectState"},
    {-9, "eUninitalized"},
    {-10, "eDeprecated"},
    {-11, "eCommandLineParameter"},
    {-12, "eNotANumber"},
    {-13, "eNotJustANumber"},
    {-14, "eNegativeNumber"},
    {-15, "eTimeOut"},
    {-16, "eCoreAudioFailed"},
    {-17, "eSomeThingInitailzedTwice"},
    {-18, "eGenerateHelpInfo"},
    {-19, "eOutOfRangeNumber"},
    {-20, "eMacOnlyCode"},
    {-21, "eWinOnlyCode"},
    {-22, "eAppLaunchFailed"},
    {-23, "eAppTerminateFailed"},
    {-24, "eAppReturnedError"},
    {-25, "eNotImplemented"},
    {-26, "eNotEmpty"},
    {-27, "eSessionTemplatesNotFound"},
    {-28, "eFailedToLockAlg"},
    {-29, "eValueNotFound"},
    {-30, "eValueWrongSize"},
    {-31, "eOperatingSystemNotSupported"},
    {-1001, "eFMNoSuchVolume"},
    {-1002, "eFMFileNotFound"},
    {-1003, "eFMFileAllreadyExists"},
    {-1004, "eFMAllreadyOpenWithWritePerm"},
    {-1005, "eFMEndOfFile"},
    {-1006, "eFMPermissionErr"},
    {-1007, "eFMBusyErr"},
    {-1008, "eFMOpenFailed"},
    {-1009, "eFMTranslateFileNameFailed"},
    {-1010, "eFMWTPathRefCreationFailed"},
    {-1011, "eFMReadFailed"},
    {-1012, "eFMIllegalPathRef"},
    {-1013, "eFMFileNotOpened"},
    {-1014, "eFMFileSizeTooBig"},
    {-1015, "eFMNoSuchDomain"},
    {-1016, "eFMNoSuchSystemFolder"},
    {-1017, "eFMWrongParameters"},
    {-1018, "eFMIsNotAFolder"},
    {-1019, "eFMIsAFolder"},
    {-1020, "eFMIsNotAFile"},
    {-1021, "eFMIsAFile"},
    {-1022, "eFMDeleteFailed"},
    {-1023, "eFMCreateFailed"},
    {-1024, "eFMPathTooLong"},
    {-1025, "eFMIOError"},
    {-1026, "eFMIllegalOpenFileRef"},
    {-1027, "eFMDiskFull"},
    {-1028, "eFMFileNotEmpty"},
    {-1029, "eFMEndOfFolder"},
    {-1030, "eFMSamePath"},
    {-1031, "eFMPathTooShort"},
    {-1032, "eFMIncompletePath"},
    {-1033, "eFMIsNoAFileSystemLink"},
    {-1034, "eFMSymlinkBroken"},
    {-1035, "eFMMoveFailed"},
    {-1036, "eFMWriteFailed"},
    {-1037, "eFMTooManyOpenFiles"},
    {-1038, "eFMTooManySymlinks"},
    {-2000, "eGenericSystemError"},
    {-2001, "eSysNoEnvironmentVariable"},
    {-2002, "eDLLLoadingFailed"},
    {-2003, "eFuncPointerNotFound"},
    {-2004, "eDLLNotFound"},
    {-2007, "eBundleExecutableNotFound"},
    {-3000, "eRMResNotFound"},
    {-3001, "eRMResExists"},
    {-3002, "eRMContainerNotFound"},
    {-3003, "eRMResRefNotFound"},
    {-3004, "eRMInvalidResRef"},
    {-3005, "eRMInvalidResContainer"},
    {-3006, "eRMInvalidNativeResContainer"},
    {-3007, "eRMAttachResContainerFailed"},
    {-3008, "eRMInvalidResID"},
    {-3009, "eRMResUpdateFailed"},
    {-3500, "eGMIsNotInitailzed"},
    {-3501, "eGMInvalidImage"},
    {-3502, "eGMGenericErr"},
    {-3503, "eGMNoCurrentContext"},
    {-3504, "eGUISkinNotFound"},
    {-3505, "eGMNoVertices"},
    {-3506, "eGMNoColors"},
    {-3508, "eGMIncompatibleOGLVersion"},
    {-3509, "eGMNoDeviceContext"},
    {-3510, "eGMNoPixelFormat"},
    {-3511, "eGMNoOGLContext"},
    {-3512, "eGMNoOGLContextSharing"},
    {-3513, "eGMUnsupportedImageFormat"},
    {-3514, "eGMUninitializedContext"},
    {-3515, "eControlOutOfRange"},
    {-3516, "eGMUninitializedFont"},
    {-3517, "eGMInvalidFontDrawMethod"},
    {-3518, "eGMUnreleasedTextures"},
    {-3519, "eGMWrongThread"},
    {-4001, "eMemNewFailed"},
    {-4002, "eMemNewTPtrFailed"},
    {-4003, "eMemNullPointer"},
    {-4004, "eMemObjNotInitialized"},
    {-4005, "eMemBuffTooShort"},
    {-4006, "eInstanciationFailed"},
    {-4007, "eMemAddressSpaceError"},
    {-4008, "eMemBadPointer"},
    {-4009, "eMemOutOfMemory"},
    {-6001, "eXMLParserFailed"},
    {-6002, "eXMLTreeNotValid"},
    {-6003, "eXMLTreeEmpty"},
    {-6004, "eXMLElementMissing"},
    {-6005, "eXMLElementUninitalized"},
    {-6006, "eXMLElementIncomplete"},
    {-6007, "eXMLAttribMissing"},
    {-7860, "ePresetFileProblem"},
    {-7861, "eInvalidFileFormatProblem"},
    {-7862, "ePresetLockedProblem"},
    {-7863, "ePresetInfoNotFound"},
    {-7959, "eDuplicatePluginSpecificTag"},
    {-7960, "ePluginSpecifcNotExisting"},
    {-7961, "eBuffSizeToSmall"},
    {-7962, "eCreatingPopupWhereAnItemExists"},
    {-7963, "eDeletePluginSpecifcFailed"},
    {-7964, "eFactoryPresetNumOutOfRange"},
    {-7965, "eNoFactoryPresets"},
    {-7966, "eLoadPresetToPlugin_vec_empty"},
    {-7967, "eFactoryPresetNotFound"},
    {-7968, "eCantCreateUserPrefFile"},
    {-7969, "eDataFormatNotSupported"},
    {-7970, "eCantLoadProcessFunction"},
    {-7971, "eIllegalChunkIndex"},
    {-7972, "eIllegalChunkID"},
    {-7973, "eIllegalChunkVersion"},
    {-8001, "eNotAPluginFile"},
    {-8002, "eFaildToLoadPluginDLL"},
    {-8003, "eNoPluginManager"},
    {-8004, "eGetAvailablePluginsFailed"},
    {-8005, "eNoPluginsAvailable"},
    {-8006, "ePluginSubComponentNotFound"},
    {-8007, "ePluginOpenFailed"},
    {-8009, "eSubComponentRejected"},
    {-8010, "eIncompatibleNumOfIOs"},
    {-8011, "eStemProblem"},
    {-8012, "eComponentTypeNotSupported"},
    {-8013, "ePluginNotLoaded"},
    {-8014, "ePluginInstanceNotCreate"},
    {-8015, "ePluginAlgNotCreate"},
    {-8016, "ePluginGUINotCreate"},
    {-9001, "eNetShellInitFailed"},
    {-11001, "eCommEndOfRecievedMessage"},
    {-11002, "eCommSocketDisconnected"},
    {-12001, "eWMEventNotHandled"},
    {-23001, "eNotJobServerThread"},
    {-23002, "eNotJobServerTrack"},
    {-23003, "eNotMixerSerialJob"},
    {-23004, "eActiveJobIsNull"},
    {-23005, "eInvalidJobContext"},
    {-23006, "ePauseContextFailed"},
    {-25001, "eKeyNotFound"},
    {-25002, "eWrongValueType"},
};

}  // namespace

// A linear scan of kNames returning the first row whose code matches, e.g. -1005 gives
// "eFMEndOfFile"; any code not in the table, positive ones included, gives "Unnamed error". The
// result points at a string literal, so callers must not free it.
const char* WTErrName(int32_t code) {
  for (const NamedCode& n : kNames)
    if (n.code == code) return n.name;
  return "Unnamed error";
}

// Maps a system error number onto the library's codes; several inputs share one result, as the 2,
// 3 and 126 case shows, so the original number cannot be recovered from the result.
int32_t ConvertErrorWIN(uint32_t windows_error) {
  switch (windows_error) {
    // 0 stays 0, the code named eNoErr, so success passes through unchanged.
    case 0: return 0;
    // -1002 is eFMFileNotFound in kNames, the same result ConvertErrorErrno gives for ENOENT and
    // ENOTDIR.
    case 2: case 3: case 126: return -1002;
    // This -2013, and -2014 and -2012 below, match what ConvertErrorErrno returns for EBADF,
    // ETXTBSY and ENOEXEC.
    case 6: return -2013;
    // -4009 is eMemOutOfMemory in kNames, and -4001 below is eMemNewFailed.
    case 8: return -4009;
    case 14: return -4001;
    case 32: return -2014;
    // -1003 is eFMFileAllreadyExists in kNames.
    case 183: return -1003;
    case 193: return -2012;
    // Every unlisted number collapses to -1, eGenericErr, so the input value is no longer visible
    // in the result.
    default: return -1;
  }
}

// The errno counterpart of ConvertErrorWIN: the same switch shape and the same targets, with
// <cerrno> constants in place of numbers.
int32_t ConvertErrorErrno(int error_number) {
  switch (error_number) {
    // Zero, no error, maps to eNoErr.
    case 0: return 0;
    case ENOENT: case ENOTDIR: return -1002;   // file / path not found
    case EBADF: return -2013;                  // invalid handle
    case ENOMEM: return -4009;                 // not enough memory
    case ETXTBSY: return -2014;                // sharing violation
    case EEXIST: return -1003;                 // already exists
    case ENOEXEC: case ELIBBAD: return -2012;  // bad executable format
    // Any other errno, EACCES or EINTR for instance, becomes -1 (eGenericErr) rather than a
    // file-manager code.
    default: return -1;
  }
}

}  // namespace KO_UTIL_NS
