// The one catch clause every rack-session operation ends in: whatever the
// body threw becomes the nested cause of the operation's own error type, and
// that object's boost diagnostic text is returned in a WSDBError. Operations
// that change data roll back first.
#pragma once

#include <boost/current_function.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/info.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/throw_exception.hpp>

#include "rack_session/db/session_errors.h"
#include "rack_session/db/sqlite_tc_session.h"

namespace tc_session {

enum class OnFailure { kKeep, kRollback };

template <class Error>
struct OperationGuard {
  SqliteTCSession& session;
  OnFailure mode;
  bool not_found_is_code_2;
  const char* function;
  const char* file;
  int line;

  template <class Body>
  WSDBError run(Body body) {
    try {
      return body();
    } catch (...) {
      if (not_found_is_code_2) {
        try {
          throw;
        } catch (const tc_session_device_not_found_error&) {
          return WSDBError(WSDBError::eNotFound);
        } catch (...) {
        }
      }
      if (mode == OnFailure::kRollback) session.rollback_after_error();
      Error error;
      error << tag_errinfo_tc_session_nested_error(boost::current_exception())
            << boost::throw_function(function) << boost::throw_file(file) << boost::throw_line(line);
      const std::string text = boost::diagnostic_information(error);
      int32_t code = WSDBError::eFailed;
      if (!session.connection.is_open()) {
        code = WSDBError::eNoConnection;
      } else if (mode == OnFailure::kKeep && session.batch_depth >= 1) {
        code = WSDBError::eFailedInBatch;
      }
      return WSDBError(code, text);
    }
  }
};

// Runs an operation body under its error type's clause.
#define KO_TC_OPERATION(Error, mode, ...) \
  (OperationGuard<Error>{*this, mode, false, BOOST_CURRENT_FUNCTION, __FILE__, __LINE__}.run(__VA_ARGS__))
#define KO_TC_OPERATION_NOT_FOUND(Error, mode, ...) \
  (OperationGuard<Error>{*this, mode, true, BOOST_CURRENT_FUNCTION, __FILE__, __LINE__}.run(__VA_ARGS__))

}  // namespace tc_session
