#include "common/archive/assignment_archive.h"

#include <boost/archive/archive_exception.hpp>

#include <charconv>
#include <cstring>
#include <limits>

namespace assignment_archive {
namespace {

const char kSignature[] = "serialization::archive";
constexpr size_t kSignatureLength = sizeof(kSignature) - 1;

// Class information of a record type: tracking flag, class version. Nothing
// here is ever serialized through a pointer, so tracking is always off.
const char kClassInfo[] = "0 0";

// Archive versions up to 3 carried no item version after a list's count.
constexpr int64_t kLastVersionWithoutItemVersion = 3;

[[noreturn]] void Fail(boost::archive::archive_exception::exception_code code) {
  throw boost::archive::archive_exception(code);
}

class TokenWriter {
 public:
  void Raw(const char* text) {
    Separate();
    out_ += text;
  }
  void Number(int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    Separate();
    out_.append(buffer, result.ptr);
  }
  void End(const ArchiveEnd& end) {
    Number(end.track_type);
    Number(end.track_index);
    Number(end.section_type);
    Number(end.section_index);
    Number(end.channel_index);
    Number(end.control_id);
    Number(end.assignment_type);
  }
  std::string Take() { return std::move(out_); }

 private:
  void Separate() {
    if (!out_.empty()) out_ += ' ';
  }
  std::string out_;
};

// Reads numbers the way a C-locale input stream does: leading white space
// skipped, an optional sign, decimal digits up to the first other character.
class TokenReader {
 public:
  explicit TokenReader(const std::string& text) : text_(text) {}

  int64_t Number(int64_t min, int64_t max) {
    SkipSpace();
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    const size_t digits_start = pos_;
    uint64_t magnitude = 0;
    bool overflow = false;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      const uint64_t digit = static_cast<uint64_t>(text_[pos_] - '0');
      if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
      else magnitude = magnitude * 10 + digit;
      ++pos_;
    }
    if (pos_ == digits_start || overflow ||
        magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      Fail(boost::archive::archive_exception::input_stream_error);
    const int64_t value = negative ? -static_cast<int64_t>(magnitude)
                                   : static_cast<int64_t>(magnitude);
    if (value < min || value > max) Fail(boost::archive::archive_exception::input_stream_error);
    return value;
  }

  int32_t Int32() {
    return static_cast<int32_t>(Number(std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
  }

  int64_t Unsigned32() { return Number(0, std::numeric_limits<uint32_t>::max()); }

  // Tracking flag and class version of a record type. The version does not
  // change which fields follow; a tracked type would be followed by object
  // ids that this format never carries, so it is refused rather than misread.
  void ClassInfo() {
    if (Number(0, 1) != 0) Fail(boost::archive::archive_exception::input_stream_error);
    Unsigned32();
  }

  // A length-prefixed text: the length, one separator character, the bytes.
  bool SignatureMatches() {
    const int64_t length = Number(0, std::numeric_limits<int64_t>::max());
    if (pos_ < text_.size()) ++pos_;
    if (length != static_cast<int64_t>(kSignatureLength)) return false;
    if (text_.size() - pos_ < kSignatureLength) return false;
    const bool same = text_.compare(pos_, kSignatureLength, kSignature) == 0;
    pos_ += kSignatureLength;
    return same;
  }

  void End(ArchiveEnd& end, bool first) {
    if (first) {
      ClassInfo();  // the chain position
      ClassInfo();  // the control
      ClassInfo();  // the track
    }
    end.track_type = Int32();
    end.track_index = Int32();
    if (first) ClassInfo();  // the section control
    end.section_type = Int32();
    end.section_index = Int32();
    end.channel_index = Int32();
    end.control_id = Int32();
    end.assignment_type = Int32();
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && std::strchr(" \t\n\v\f\r", text_[pos_]) != nullptr &&
           text_[pos_] != '\0')
      ++pos_;
  }

  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

std::string WriteAssignmentArchive(const std::vector<ArchiveRecord>& records) {
  TokenWriter out;
  out.Number(static_cast<int64_t>(kSignatureLength));
  out.Raw(kSignature);
  out.Number(kWrittenLibraryVersion);
  out.Raw(kClassInfo);  // the list
  out.Number(static_cast<int64_t>(records.size()));
  out.Number(0);  // item version
  bool first = true;
  for (const ArchiveRecord& record : records) {
    if (first) {
      out.Raw(kClassInfo);  // the assignment
      out.Raw(kClassInfo);  // the chain position
      out.Raw(kClassInfo);  // the control
      out.Raw(kClassInfo);  // the track
      const ArchiveEnd& source = record.source;
      out.Number(source.track_type);
      out.Number(source.track_index);
      out.Raw(kClassInfo);  // the section control
      out.Number(source.section_type);
      out.Number(source.section_index);
      out.Number(source.channel_index);
      out.Number(source.control_id);
      out.Number(source.assignment_type);
      first = false;
    } else {
      out.End(record.source);
    }
    out.End(record.destination);
  }
  return out.Take();
}

std::vector<ArchiveRecord> ReadAssignmentArchive(const std::string& text,
                                                 uint32_t max_library_version) {
  TokenReader in(text);
  if (!in.SignatureMatches()) Fail(boost::archive::archive_exception::invalid_signature);
  const int64_t library_version = in.Number(0, std::numeric_limits<uint16_t>::max());
  if (library_version > static_cast<int64_t>(max_library_version))
    Fail(boost::archive::archive_exception::unsupported_version);

  in.ClassInfo();  // the list
  const int64_t count = in.Number(0, std::numeric_limits<int64_t>::max());
  if (library_version > kLastVersionWithoutItemVersion) in.Unsigned32();

  // The count is not trusted for an allocation: a short text fails on the
  // first missing token instead.
  std::vector<ArchiveRecord> records;
  for (int64_t i = 0; i < count; ++i) {
    const bool first = i == 0;
    if (first) in.ClassInfo();  // the assignment
    ArchiveRecord record;
    in.End(record.source, first);
    in.End(record.destination, false);
    records.push_back(record);
  }
  return records;
}

}  // namespace assignment_archive
