// The roads a host program converts a source along, each a library's
// export, the request and the source it starts from. Header only.
#pragma once

#include <string>

#include "fixtures/session_from_sql.h"

namespace host_roads {

struct Road {
  const char* name;
  const char* library;
  const char* app;
  int major, minor;
  bool (*make_source)(const std::string& path);
};

inline constexpr char kPavane[] = "com.korvo.mixer.pavane";
inline constexpr char kOrca[] = "com.korvo.mixer.orca";

inline const Road kMixerRoadUp = {
    "MixerRoadUp", KO_FERRULE_SO, kPavane, 3, 20,
    [](const std::string& path) { return ko_test::CreateSession316(path); }};
inline const Road kLegacyRoadDown = {
    "LegacyRoadDown", KO_FERRULE_SO, kOrca, 2, 12,
    [](const std::string& path) { return ko_test::CreateSession316(path, kOrca); }};
inline const Road kLegacyLibraryAlone = {
    "LegacyLibraryAlone", KO_GIMBAL_SO, kOrca, 2, 18,
    [](const std::string& path) { return ko_test::CreateLegacySession212(path); }};

}  // namespace host_roads
