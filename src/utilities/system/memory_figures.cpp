/*
 * Reads one platform memory status and turns it into raw byte counts, a normalised usage
 * percentage or a one-line report. Every getter returns 0. When the platform read fails, the
 * getters leave their outputs exactly as the caller passed them.
 */
#include "utilities/system/memory_figures.h"

#include <algorithm>
#include <cmath>

#include "platform/port.h"
#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {
namespace Utils {

int32_t GetPhysicalMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used) {
  ko_port::MemoryStatus status;
  if (ko_port::ReadMemoryStatus(&status)) {
    total = status.commit_total;
    available = status.commit_available;
    // Both figures come from the same status read, so used matches the total and available
    // returned with it.
    used = total - available;
  }
  return eNoErr;
}

int32_t GetVirtualMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used) {
  ko_port::MemoryStatus status;
  if (ko_port::ReadMemoryStatus(&status)) {
    total = status.virtual_total;
    available = status.virtual_available;
    used = total - available;
  }
  return eNoErr;
}

double NormalizedMemoryUsagePercent(uint64_t available, uint64_t total, bool virtual_space) {
  // The share left is capped at 100. When total is 0, the division gives infinity or NaN, and
  // std::min then yields 100, so usage reads 0 %. Example: 30 of 200 available gives 15 % left,
  // which is 85 % used.
  const double left = std::min(100.0, available * 100.0 / total);
  if (!virtual_space) return 100.0 - left;
  // The last 7 % of the address space cannot be had in practice.
  const double unusable = left >= 7.0 ? 7.0 : std::trunc(left);
  // Example: 15 % left gives (15 - 7) / 93 ≈ 8.6 % free, so usage is about 91.4 %.
  return 100.0 - (left - unusable) / (100.0 - unusable) * 100.0;
}

int32_t GetNormalizedMemoryUsagePercent(double& percent, bool virtual_space) {
  ko_port::MemoryStatus status;
  if (!ko_port::ReadMemoryStatus(&status)) return eNoErr;
  percent = virtual_space
                ? NormalizedMemoryUsagePercent(status.virtual_available, status.virtual_total, true)
                : NormalizedMemoryUsagePercent(status.commit_available, status.commit_total, false);
  return eNoErr;
}

std::ostream& ReportProcessMemory(std::ostream& out) {
  ko_port::MemoryStatus status;
  ko_port::ReadMemoryStatus(&status);
  // Multiplying by 1/1048576 converts bytes to MiB. For example, 536870912 bytes print as 512.
  const double mb = 1.0 / (1024.0 * 1024.0);
  out << "free memory: physical: " << status.physical_available * mb << " MB; "
      << "paging file: " << status.commit_available * mb << " MB; "
      << "virtual: " << status.virtual_available * mb << " MB;" << std::endl;
  return out;
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
