// Reading a tcxs session file (root "TiercelSession") into an open rack
// database in one pass: each element's rows are written as it ends. Opens no
// transaction and rolls nothing back; the caller owns both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rack_session/tcxs/tcxs_file.h"
#include "rack_session/xml/xml_parser.h"

namespace tc_session {

class SqliteTCSession;

// The tcxs document parser: its constructor registers every element handler.
class TcxsParser : public ISessionXmlParser {
 public:
  explicit TcxsParser(SqliteTCSession* session);
  SqliteTCSession* session() override { return db; }

 private:
  SqliteTCSession* db;
};

// Imports `file`. progress (may be empty) receives the number of lines fed
// so far after each line: file.line_reads() calls in all. Every reader and
// database failure leaves as an exception, naming the file by its path as
// given. A document whose root is not "TiercelSession" writes nothing;
// root_element, when given, receives the name of the root so that a caller
// can tell.
void import_tcxs(SqliteTCSession& session, const TcxsFile& file, const std::function<void(int32_t)>& progress,
                 std::string* root_element = nullptr);

// Reads the file at `path` once (TcxsFile::Read) and imports it.
void import_tcxs_file(SqliteTCSession& session, const char* path, const std::function<void(int32_t)>& progress,
                      std::string* root_element = nullptr);

}  // namespace tc_session
