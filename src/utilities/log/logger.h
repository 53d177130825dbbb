// The library's logger proxy. A host program that exports
// wlog_get_logger_proxy_instance_v8 gets this library's entries through its
// own logger (the proxy shares the host's core); otherwise a silent default
// proxy answers "not enabled" for every level, so nothing is even formatted.
// The structures are a binary contract with the host: keep their layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

struct log_record {
  int32_t kind;          // 1
  const char* file;      // source file of the code that logs
  int32_t line;
  const char* function;  // qualified function name
  int32_t level;
  const char* product;   // "MIXER"
  const char* indent;    // "   "
  const char* category;  // "general"
  uint64_t last;         // 0
};

using log_function = void (*)(const log_record* record, const char* text, size_t length,
                              void* module_base);
using is_enabled_function = bool (*)(int32_t level, int32_t reserved);
using unused_function = void (*)();

// The host's functions, laid out like the head of a proxy.
struct logger_table {
  uint64_t reserved;
  log_function log;
  unused_function slot2;
  is_enabled_function is_enabled;
  unused_function slot4;
};

// Shared between the proxies of a process; its count changes atomically.
struct logger_core {
  logger_table* table;  // null in a default core
  int32_t ref_count;
};

struct logger_proxy {
  uint64_t reserved;
  log_function log;
  unused_function slot2;
  is_enabled_function is_enabled;
  unused_function slot4;
  void* module_base;
  logger_core* core;
};

// What a host returns when it has no proxy to offer.
inline logger_proxy* NoLoggerProxy() { return reinterpret_cast<logger_proxy*>(~uintptr_t(0)); }

// Whether entries of the level are wanted (the core's table first).
KO_UTIL_API bool LogLevelEnabled(int32_t level);
// Writes one entry; call only after LogLevelEnabled answered true.
KO_UTIL_API void LogEntry(const log_record& record, const char* text, size_t length);

}  // namespace KO_UTIL_NS

// Created on first call (at load time) and kept until unload.
extern "C" KO_UTIL_API KO_UTIL_NS::logger_proxy* wlog_get_logger_proxy_instance_v8();
