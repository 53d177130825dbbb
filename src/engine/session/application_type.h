// The family of application that writes or reads a session, from its
// application id.
#pragma once

#include <cstdint>
#include <string>

enum ApplicationType : int32_t {
  eUnknownAppType = -1,
  eOrcaAppType = 1,
  eTiercelAppType = 2,
  ePavaneAppType = 3,
};

// Looks the id up case-insensitively; an unknown id throws std::runtime_error
// "Unrecognized application type: " followed by the lower-cased id.
ApplicationType ApplicationTypeFromId(const std::string& app_id);
