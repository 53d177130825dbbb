// The system's and the process's memory figures, in bytes. "Paging file"
// is what the system can commit: memory and swap together.
#pragma once

#include <cstdint>
#include <ostream>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace Utils {

// Total and available commit space; used = total - available. Always 0.
KO_UTIL_API int32_t GetPhysicalMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used);
// The same for the process's virtual address space. Always 0.
KO_UTIL_API int32_t GetVirtualMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used);
// How full the commit space (or with virtual_space the address space) is,
// in percent; with virtual_space, 7 % left counts as full. Always 0.
KO_UTIL_API int32_t GetNormalizedMemoryUsagePercent(double& percent, bool virtual_space);
// "free memory: physical: <MB> MB; paging file: <MB> MB; virtual: <MB> MB;"
// and a line end, the figures as doubles in the stream's formatting.
KO_UTIL_API std::ostream& ReportProcessMemory(std::ostream& out);

// GetNormalizedMemoryUsagePercent of given figures.
double NormalizedMemoryUsagePercent(uint64_t available, uint64_t total, bool virtual_space);

}  // namespace Utils
}  // namespace KO_UTIL_NS
