#include "engine/steps/legacy/gimbal_2_18.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "common/sql_utils.h"
#include "engine/steps/legacy/external_converter.h"
#include "engine/steps/step_registry.h"
#include "platform/port.h"

namespace {

const char kApplicationId[] = "com.korvo.mixer.orca";

[[noreturn]] void ThrowFileError(const char* what, const std::string& a, const std::string& b) {
  const int err = errno ? errno : EIO;
  throw boost::filesystem::filesystem_error(
      what, boost::filesystem::path(a), boost::filesystem::path(b),
      boost::system::error_code(err, boost::system::system_category()));
}

// A temporary file beside the target, created exclusively so no file of the
// user's is ever taken over or deleted; removed when the object goes.
class UniqueTempFile {
 public:
  explicit UniqueTempFile(const std::string& beside) {
    const std::string::size_type slash = beside.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : beside.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? beside : beside.substr(slash + 1);
    name_ = ko_port::CreateUniqueFile(dir, base + ".", ".tmp");
    if (name_.empty()) ThrowFileError("CGimbal_2_18::Downgrade", beside, std::string());
  }
  ~UniqueTempFile() { std::remove(name_.c_str()); }
  UniqueTempFile(const UniqueTempFile&) = delete;
  UniqueTempFile& operator=(const UniqueTempFile&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace

CGimbal_2_18::CGimbal_2_18(mixer_session::SqliteConection* connection, ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {
  const ConversionRequest* request = session_info ? session_info->GetConversionRequest() : nullptr;
  if (request) {
    source_path_ = request->source.path;
    target_path_ = request->target.path;
    target_version_ = request->target.version;
  }
}

CGimbal_2_18::~CGimbal_2_18() = default;

StepVersions CGimbal_2_18::GetVersions() {
  return StepVersions{SchemaVersion(1, 3, 0, 0), SchemaVersion(2, 18, 0, 0)};
}

void CGimbal_2_18::Upgrade() {
  CExternalConverter converter;
  if (source_path_.empty() || target_path_.empty())
    throw std::runtime_error(
        "CGimbal_2_18::Upgrade() - Converter was not initialized with file names");
  converter.Load();
  // The library copies the main file only, so transactions still in a
  // write-ahead log beside it would be lost: such a source reaches it as a
  // complete copy of its own.
  std::unique_ptr<UniqueTempFile> snapshot;
  std::string from = source_path_;
  if (ko_port::IsRegularFile(source_path_ + "-wal")) {
    snapshot.reset(new UniqueTempFile(target_path_));
    mixer_session::copy_session_file(source_path_.c_str(), snapshot->name().c_str());
    from = snapshot->name();
  }
  // A target below 2.18 is the library's to reach: stopping at 2.18 would
  // hand back a newer session than asked for, reported as a success.
  const SchemaVersion to =
      target_version_.IsBelowLegacyLimit() ? target_version_ : GetVersions().high;
  if (converter.ConvertSession(from.c_str(), target_path_.c_str(), kApplicationId, to.major,
                               to.minor) == 0)
    throw std::runtime_error(
        "CGimbal_2_18::Upgrade() - External converter of earlier version failed to convert file");
}

void CGimbal_2_18::Downgrade() {
  CExternalConverter converter;
  if (target_path_.empty() || !target_version_.IsComplete())
    throw std::runtime_error("CGimbal_2_18::Downgrade() - Converter was not initialized");
  UniqueTempFile temp(target_path_);
  // Replaces only the empty file just created for this purpose.
  if (!ko_port::RenameReplace(target_path_, temp.name()))
    ThrowFileError("CGimbal_2_18::Downgrade", target_path_, temp.name());
  converter.Load();
  if (converter.ConvertSession(temp.name().c_str(), target_path_.c_str(), kApplicationId,
                               target_version_.major, target_version_.minor) == 0)
    throw std::runtime_error(
        "CGimbal_2_18::Downgrade() - External converter of earlier version failed to convert "
        "file");
}

KO_REGISTER_STEP(CGimbal_2_18, 0);
