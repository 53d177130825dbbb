// The conversion manager as a step sees it.
#pragma once

#include "engine/session/application_type.h"
#include "engine/session/schema_generation.h"
#include "engine/session/session_descriptor.h"

class ISessionInfo {
 public:
  virtual SchemaGeneration GetSchemaGeneration() = 0;
  // Application type of the target (cached; an unknown id throws).
  virtual ApplicationType GetTargetApplicationType() = 0;
  virtual const ConversionRequest* GetConversionRequest() = 0;

 protected:
  // Steps never own or delete the manager through this interface.
  ~ISessionInfo() = default;
};
