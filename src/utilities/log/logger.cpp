#include "utilities/log/logger.h"

#include <cstdint>

#include "platform/port.h"

namespace KO_UTIL_NS {

#if defined(KO_GIMBAL_BUILD) && KO_GIMBAL_BUILD
// The legacy library's build logs nothing and has no logger entry.
bool LogLevelEnabled(int32_t) { return false; }
void LogEntry(const log_record&, const char*, size_t) {}
#else

namespace {

void DefaultLog(const log_record*, const char*, size_t, void*) {}
void DefaultUnused() {}
bool DefaultIsEnabled(int32_t, int32_t) { return false; }

logger_proxy* g_proxy = nullptr;

using entry_function = logger_proxy* (*)();

logger_proxy* MakeProxy(logger_core* core) {
  logger_proxy* p = new logger_proxy;
  p->reserved = 0;
  p->log = &DefaultLog;
  p->slot2 = &DefaultUnused;
  p->is_enabled = &DefaultIsEnabled;
  p->slot4 = &DefaultUnused;
  p->module_base = ko_port::ModuleBase(reinterpret_cast<const void*>(&DefaultLog));
  p->core = core;
  return p;
}

logger_proxy* CreateProxy() {
  void* host = ko_port::FindHostSymbol("wlog_get_logger_proxy_instance_v8");
  // A program that links this library statically finds our own entry.
  if (host && host != reinterpret_cast<void*>(&wlog_get_logger_proxy_instance_v8)) {
    logger_proxy* theirs = reinterpret_cast<entry_function>(host)();
    // A null answer breaks the host's contract: treated like "none".
    if (theirs && theirs != NoLoggerProxy() && theirs->core) {
      __atomic_add_fetch(&theirs->core->ref_count, 1, __ATOMIC_SEQ_CST);
      return MakeProxy(theirs->core);
    }
  }
  logger_core* core = new logger_core{nullptr, 1};
  return MakeProxy(core);
}

void ReleaseProxy() {
  if (!g_proxy || g_proxy == NoLoggerProxy()) return;
  if (logger_core* core = g_proxy->core) {
    if (__atomic_sub_fetch(&core->ref_count, 1, __ATOMIC_SEQ_CST) == 0) {
      delete core;
      g_proxy->core = nullptr;
    }
  }
  delete g_proxy;
  g_proxy = nullptr;
}

// The proxy exists before any other code of the library runs and is
// released when the library unloads.
struct LoggerLifetime {
  LoggerLifetime() { wlog_get_logger_proxy_instance_v8(); }
  ~LoggerLifetime() { ReleaseProxy(); }
} g_lifetime;

logger_proxy* Proxy() {
  logger_proxy* p = wlog_get_logger_proxy_instance_v8();
  return p == NoLoggerProxy() ? nullptr : p;
}

}  // namespace

bool LogLevelEnabled(int32_t level) {
  logger_proxy* p = Proxy();
  if (!p) return false;
  if (p->core && p->core->table) return p->core->table->is_enabled(level, 0);
  return p->is_enabled(level, 0);
}

void LogEntry(const log_record& record, const char* text, size_t length) {
  logger_proxy* p = Proxy();
  if (!p) return;
  if (p->core && p->core->table)
    p->core->table->log(&record, text, length, p->module_base);
  else
    p->log(&record, text, length, p->module_base);
}

#endif

}  // namespace KO_UTIL_NS

#if !(defined(KO_GIMBAL_BUILD) && KO_GIMBAL_BUILD)
extern "C" KO_UTIL_NS::logger_proxy* wlog_get_logger_proxy_instance_v8() {
  using namespace KO_UTIL_NS;
  // While the proxy is being made the pointer holds -1: a nested call (a
  // host entry that calls back into us) gets that answer.
  if (g_proxy) return g_proxy;
  g_proxy = NoLoggerProxy();
  g_proxy = CreateProxy();
  return g_proxy;
}
#endif
