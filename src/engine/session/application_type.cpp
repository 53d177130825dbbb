/*
 * Maps an application id to its application family by comparing the lower-cased id against a fixed
 * table. Several ids share one family, and an id missing from the table throws.
 */
#include "engine/session/application_type.h"

#include <stdexcept>

#include "engine/session/lower_case_extension.h"

ApplicationType ApplicationTypeFromId(const std::string& app_id) {
  struct Entry {
    const char* id;
    ApplicationType type;
  };
  static const Entry kTable[] = {
      {"com.korvo.mixer.orca", eOrcaAppType},     {"com.korvo.mixer.sorrel", eOrcaAppType},
      {"com.korvo.mixer.tcts", eTiercelAppType},  {"tiercel tessera", eTiercelAppType},
      {"tiercel native", eTiercelAppType},        {"com.korvo.mixer.pavane", ePavaneAppType},
      {"com.korvo.mixer.corvina", ePavaneAppType},
  };
  // Every id in the table is already lowercase, so only the input needs lowering.
  const std::string lower = ToLowerAscii(app_id);
  for (const Entry& e : kTable) {
    if (lower == e.id) return e.type;
  }
  throw std::runtime_error("Unrecognized application type: " + lower);
}
