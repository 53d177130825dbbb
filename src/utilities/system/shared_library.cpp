/*
 * Wraps the platform loader. LoadDLL or TryLoadDLL opens a library and returns an opaque handle.
 * The GetSymbol forms look names up in it, and ReleaseDLL or ReduceDLLRetainCount let it go.
 * Handles are native loader pointers cast to and from WTNativeDLLRefType, and a null handle means
 * no library.
 */
#include "utilities/system/shared_library.h"

#include <cerrno>
#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/path.h"
#include "utilities/fm/path_internal.h"

namespace KO_UTIL_NS {
namespace Utils {

namespace {

void* Native(WTNativeDLLRefType* library) { return static_cast<void*>(library); }
WTNativeDLLRefType* Handle(void* native) { return static_cast<WTNativeDLLRefType*>(native); }

// The symbol is cleared first, so every failure leaves it null. A null library yields the code
// converted from EBADF.
int32_t LookUp(WTNativeDLLRefType* library, const char* name, void*& symbol) {
  symbol = nullptr;
  if (!library) return ConvertErrorErrno(EBADF);
  symbol = ko_port::FindSymbol(Native(library), name);
  return symbol ? eNoErr : eGenericErr;
}

}  // namespace

int32_t LoadDLL(const FM::WCStPath& path, WTNativeDLLRefType*& library) {
  if (const int32_t refused = FM::detail::TooLongCode(path)) return refused;
  // This check runs before loading, so a missing file yields eFMIllegalPathRef here, while
  // TryLoadDLL would give eFMFileNotFound.
  if (!path.IsValid() || !path.IsExist()) return eFMIllegalPathRef;
  return TryLoadDLL(path, library);
}

int32_t TryLoadDLL(const FM::WCStPath& path, WTNativeDLLRefType*& library) {
  // The handle is cleared first, so every failing path leaves the caller with null.
  library = nullptr;
  // No path object holds more than its 1023-byte text: a longer one was
  // refused whole when it was made.
  if (const int32_t refused = FM::detail::TooLongCode(path)) return refused;
  const std::string& text = FM::detail::Text(path.GetPathRef());
  void* native = ko_port::LoadLibrary(text.c_str());
  if (!native) {
    // The loader says why only in words (errno is not kept), so only the
    // missing file is told apart.
    return ko_port::FileExists(text) ? eGenericErr : eFMFileNotFound;
  }
  library = Handle(native);
  return eNoErr;
}

void ReleaseDLL(WTNativeDLLRefType*& library) {
  if (!library) return;
  ko_port::FreeLibrary(Native(library));
  // Clearing the caller's pointer makes a second ReleaseDLL on it a no-op.
  library = nullptr;
}

// Unlike ReleaseDLL, this leaves the caller's pointer untouched and does not test it for null
// first.
void ReduceDLLRetainCount(WTNativeDLLRefType* library) { ko_port::FreeLibrary(Native(library)); }

int32_t GetSymbol(WTNativeDLLRefType* library, const char* name, void (*&function)()) {
  void* symbol = nullptr;
  const int32_t code = LookUp(library, name, symbol);
  // The function pointer is assigned even on failure, in which case it is null.
  function = reinterpret_cast<void (*)()>(symbol);
  return code;
}

int32_t GetSymbolIfExist(WTNativeDLLRefType* library, const char* name, void (*&function)()) {
  // Behaves exactly like GetSymbol: a missing name still returns eGenericErr.
  return GetSymbol(library, name, function);
}

void* GetSymbol(WTNativeDLLRefType* library, const char* name) {
  void* symbol = nullptr;
  // The result code is dropped. Null means either a null library or a name that was not found.
  LookUp(library, name, symbol);
  return symbol;
}

void* GetSymbolIfExist(WTNativeDLLRefType* library, const char* name) {
  return GetSymbol(library, name);
}

int32_t GetNativeDLLRefOfFunction(int64_t address, WTNativeDLLRefType*& library) {
  // The integer is read as a code address and handed to the platform to find the library
  // containing it.
  library = Handle(ko_port::LibraryOfAddress(reinterpret_cast<const void*>(address)));
  return library ? eNoErr : -2004;  // eDLLNotFound
}

// Reports -2 for every library; the argument is not read.
int32_t GetDLLRetainCount(WTNativeDLLRefType*) { return -2; }

int32_t GetPathToOpenDLL(WTNativeDLLRefType* const& library, FM::WCStPath& out) {
  // The path is rebuilt from the platform's text. The result is 0 whatever that text is.
  out = FM::WCStPath(ko_port::LibraryPath(Native(library)).c_str(), true);
  return eNoErr;
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
