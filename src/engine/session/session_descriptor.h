// One side of a conversion (SessionDescriptor) and the pair of them that a
// conversion request is (ConversionRequest).
#pragma once

#include <cstdint>
#include <string>

#include "engine/session/application_type.h"
#include "engine/session/schema_version.h"

struct SessionDescriptor {
  SchemaVersion version;
  std::string path;
  std::string app_id;
  // Cache of GetApplicationType(); -1 until first computed.
  int32_t app_type = -1;

  // The cached type, or the type of app_id (cached); throws
  // "Unrecognized application type: <id>" for an unknown id.
  ApplicationType GetApplicationType();
};

struct ConversionRequest {
  SessionDescriptor source;
  SessionDescriptor target;

  // The state both exports start from: major and minor unset, revision and
  // patch 0, empty paths and ids, no cached type.
  ConversionRequest();
};
