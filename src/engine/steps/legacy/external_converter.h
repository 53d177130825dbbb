// Loads the legacy converter library by file name from the shared "Session
// Converters" folder, calls its QLR_ConvertSession and unloads it again when
// the object goes, so the library is never kept between conversions.
#pragma once

#include <cstdint>
#include <string>

class CExternalConverter {
 public:
  // The folder: "Korvo Labs/Session Converters" in the machine-wide
  // application-data folder.
  CExternalConverter();
  // A folder of the caller's choosing.
  explicit CExternalConverter(std::string folder);
  ~CExternalConverter();
  CExternalConverter(const CExternalConverter&) = delete;
  CExternalConverter& operator=(const CExternalConverter&) = delete;

  // Loads "<folder>/Gimbal_2_18.so" unless already loaded; throws
  // "Failed to load external converter 'Gimbal_2_18'" when it cannot,
  // followed by a line naming the folder and one with the loader's reason.
  bool Load();
  // Calls the library's export with the five arguments and returns its
  // result; throws when nothing is loaded or the export is missing.
  uint8_t ConvertSession(const char* source, const char* target, const char* application_id,
                         int major, int minor);

  const std::string& GetFolder() const { return folder_; }
  // The library file Load() opens.
  std::string GetLibraryPath() const;

 private:
  std::string folder_;
  void* module_ = nullptr;
};
