/*
 * Resolves and caches a descriptor's application type, and sets up each conversion request with
 * partly unset versions.
 */
#include "engine/session/session_descriptor.h"

ApplicationType SessionDescriptor::GetApplicationType() {
  if (app_type != -1) return static_cast<ApplicationType>(app_type);
  const ApplicationType type = ApplicationTypeFromId(app_id);
  app_type = type;
  return type;
}

ConversionRequest::ConversionRequest() {
  source.version = SchemaVersion(-1, -1, 0, 0);
  target.version = SchemaVersion(-1, -1, 0, 0);
}
