// A host program for the logger lookup. Built twice: with
// KO_HOST_EXPORTS_LOGGER it exports its own wlog_get_logger_proxy_instance_v8
// (whose logger is enabled for level 6), without it it exports nothing.
// It loads Ferrule.so (argv[1]) and checks which proxy the library made.
// Argument 2 "none": the exported entry answers -1 ("no proxy").
// Exit status 0 when every check held; failures are printed.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "utilities/log/logger.h"

namespace ko = koKorvoV13_3_0_349;

namespace {

// These counts are printed at exit, and the logger test compares that summary line exactly.
int failures = 0;
int checks = 0;
// These counters are bumped only by the host callbacks, which exist only in the exporting build,
// hence maybe_unused.
[[maybe_unused]] int log_calls = 0;
[[maybe_unused]] int enabled_calls = 0;

// Each check is counted. A failure is printed to stderr, which the logger test merges into the
// output it captures.
void Check(bool ok, const char* what) {
  ++checks;
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    ++failures;
  }
}

#ifdef KO_HOST_EXPORTS_LOGGER
// This is the host's log slot. It verifies that the library forwarded a level-6 record with the
// text "entry", comparing only the given length of the text.
void HostLog(const ko::log_record* record, const char* text, size_t length, void*) {
  ++log_calls;
  Check(record && record->level == 6 && length == std::strlen("entry") &&
            std::strncmp(text, "entry", length) == 0,
        "the host's log receives the entry");
}
// Only level 6 is enabled. The call count lets main confirm that the host's table was consulted.
bool HostEnabled(int32_t level, int32_t) {
  ++enabled_calls;
  return level == 6;
}
// The log callback sits in the second slot and the enabled callback in the fourth. The core starts
// with a count of 1, for the host's own reference.
ko::logger_table host_table = {0, &HostLog, nullptr, &HostEnabled, nullptr};
ko::logger_core host_core = {&host_table, 1};
ko::logger_proxy host_proxy = {0, nullptr, nullptr, nullptr, nullptr, nullptr, &host_core};
// This is set from argv before the library is loaded, so the entry point already answers correctly
// when the library first asks.
bool offer_none = false;
#endif

}  // namespace

#ifdef KO_HOST_EXPORTS_LOGGER
// The default visibility lets the loaded library find this symbol in the host. The "none" argument
// makes it answer with the no-proxy value.
extern "C" __attribute__((visibility("default"))) ko::logger_proxy*
wlog_get_logger_proxy_instance_v8() {
  return offer_none ? ko::NoLoggerProxy() : &host_proxy;
}
#endif

int main(int argc, char** argv) {
  // Usage and load errors exit with 2, so they stay distinct from 1, which means failed checks.
  if (argc < 2) return 2;
#ifdef KO_HOST_EXPORTS_LOGGER
  // When "none" is given, the library should fall back to its default core, so the shared-core
  // checks are skipped.
  offer_none = argc > 2 && std::strcmp(argv[2], "none") == 0;
  const bool shared = !offer_none;
#else
  const bool shared = false;
#endif
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
  // mid-check.
  void* lib = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], ::dlerror());
    return 2;
  }
  using Entry = ko::logger_proxy* (*)();
  using Enabled = bool (*)(int32_t);
  using Log = void (*)(const ko::log_record&, const char*, size_t);
  auto entry = reinterpret_cast<Entry>(::dlsym(lib, "wlog_get_logger_proxy_instance_v8"));
  // These two functions are looked up by their mangled C++ names, which must match the Enabled and
  // Log signatures above.
  auto enabled = reinterpret_cast<Enabled>(::dlsym(lib, "_ZN18koKorvoV13_3_0_34915LogLevelEnabledEi"));
  auto log = reinterpret_cast<Log>(
      ::dlsym(lib, "_ZN18koKorvoV13_3_0_3498LogEntryERKNS_10log_recordEPKcm"));
  if (!entry || !enabled || !log) {
    std::fprintf(stderr, "missing exports\n");
    return 2;
  }

  // The handle passed to dlsym makes this the library's entry point, not the host's own export of
  // the same name.
  ko::logger_proxy* proxy = entry();
  Check(proxy && proxy != ko::NoLoggerProxy(), "the library has a proxy");
  Check(entry() == proxy, "repeated calls give the same proxy");
  Dl_info info{};
  ::dladdr(reinterpret_cast<void*>(entry), &info);
  Check(proxy->module_base == info.dli_fbase, "the proxy carries the library's load address");
  // The proxy's own is_enabled slot answers false even for level 6. Real answers come only through
  // the core's table.
  Check(proxy->is_enabled && !proxy->is_enabled(6, 0), "the proxy's own slots stay silent");

#ifdef KO_HOST_EXPORTS_LOGGER
  // The record carries level 6, so the host's enabled and log callbacks accept it.
  const ko::log_record record{1, "file", 1, "f", 6, "MIXER", "   ", "general", 0};
  if (shared) {
    Check(proxy != &host_proxy, "the library makes a proxy of its own");
    Check(proxy->core == &host_core, "the proxy shares the host's core");
    // The library's proxy holds one reference to the host's core, raising the count from 1 to 2.
    Check(host_core.ref_count == 2, "the core's count is one higher while loaded");
    Check(enabled(6) && !enabled(5), "is-enabled comes from the host's table");
    // Logging only when enabled mirrors a normal caller. Together with the check above, this makes
    // at least two enabled calls and exactly one log call.
    if (enabled(6)) log(record, "entry", 5);
    Check(log_calls == 1 && enabled_calls >= 2, "the host's functions were called");
  }
#endif
  if (!shared) {
    // Without a usable host entry, the library builds its own core, which has no table and a count
    // of 1.
    Check(proxy->core && proxy->core->table == nullptr, "a default core without a table");
    Check(proxy->core && proxy->core->ref_count == 1, "the default core is the proxy's alone");
    Check(!enabled(6), "nothing is enabled by default");
  }

  ::dlclose(lib);
#ifdef KO_HOST_EXPORTS_LOGGER
  // Unloading the library must release its reference to the host's core.
  Check(host_core.ref_count == 1, "the count is back after unload");
#endif
  std::printf("%d checks, %d failed\n", checks, failures);
  return failures == 0 ? 0 : 1;
}
