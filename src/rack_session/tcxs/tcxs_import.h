// Reading a tcxs session file (root "TiercelSession") into an open rack
// database in one pass: each element's rows are written as it ends. Opens no
// transaction and rolls nothing back; the caller owns both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// progress (may be empty) receives the number of lines fed so far after each
// line. Every reader and database failure leaves as an exception. A document
// whose root is not "TiercelSession" writes nothing; root_element, when
// given, receives the name of the root so that a caller can tell.
void import_tcxs_file(SqliteTCSession& session, const char* path, const std::function<void(int32_t)>& progress,
                      std::string* root_element = nullptr);

// The number of line reads the reader makes on the file, which is also the
// number of progress calls import_tcxs_file makes: line feeds plus one (an
// empty file gives 1). 0 when the file cannot be opened.
uint32_t count_file_lines(const char* path);

}  // namespace tc_session
