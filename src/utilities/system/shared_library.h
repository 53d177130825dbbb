// Loading and unloading shared libraries, their symbols and files.
// WTNativeDLLRefType is the loader's handle of a loaded module.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

struct WTNativeDLLRefType;

namespace FM {
class WCStPath;
}

namespace Utils {

// -1012, library untouched, unless the path is valid and exists; otherwise
// TryLoadDLL.
KO_UTIL_API int32_t LoadDLL(const FM::WCStPath& path, WTNativeDLLRefType*& library);
// Loads the file the path names, exactly (no extension is added); library
// is null first and after a failure: -1002 when the file is missing, -1
// when it cannot be loaded.
KO_UTIL_API int32_t TryLoadDLL(const FM::WCStPath& path, WTNativeDLLRefType*& library);
// Unloads a non-null library and sets it to null.
KO_UTIL_API void ReleaseDLL(WTNativeDLLRefType*& library);
// Drops one reference to the library.
KO_UTIL_API void ReduceDLLRetainCount(WTNativeDLLRefType* library);

// function := the exported function and 0, or null and -1 when there is no
// such symbol (-2013 for a null library).
KO_UTIL_API int32_t GetSymbol(WTNativeDLLRefType* library, const char* name, void (*&function)());
KO_UTIL_API int32_t GetSymbolIfExist(WTNativeDLLRefType* library, const char* name,
                                     void (*&function)());
KO_UTIL_API void* GetSymbol(WTNativeDLLRefType* library, const char* name);
KO_UTIL_API void* GetSymbolIfExist(WTNativeDLLRefType* library, const char* name);

// The loaded module holding the address, without a reference of its own;
// -2004 and null when no module holds it.
KO_UTIL_API int32_t GetNativeDLLRefOfFunction(int64_t address, WTNativeDLLRefType*& library);
// The loader keeps its reference counts to itself here: always -2, the
// answer for a count that cannot be read.
KO_UTIL_API int32_t GetDLLRetainCount(WTNativeDLLRefType* library);

// The loaded library's file as a path (the running program's for null);
// always 0.
KO_UTIL_API int32_t GetPathToOpenDLL(WTNativeDLLRefType* const& library, FM::WCStPath& out);

}  // namespace Utils
}  // namespace KO_UTIL_NS
