/*
 * Implements the statements of the database layer. The constructor prepares the SQL on the
 * connection shared through manager_, and that shared pointer keeps the connection open until the
 * destructor finalizes the statement. Run steps to SQLITE_DONE and copies every row into rows_ as
 * CellValues. RunIntegers steps the same way but returns the first column directly and keeps no
 * rows. Both clear the rows and set was_run_, which NumRows requires, so a statement must be run
 * before its rows are read.
 */
#include "rack_import/dbio/statement.h"

#include "rack_import/dbio/io_errors.h"
#include "rack_import/dbio/io_manager_impl.h"

#include <climits>

namespace TCPRD9i {

StatementImpl::StatementImpl(std::shared_ptr<IOManagerImpl> manager, const std::string& sql)
    : manager_(std::move(manager)), sql_(sql) {
  // sqlite3_prepare_v2 takes the byte length as an int, so longer text is refused before the cast
  // below could wrap.
  if (sql_.size() > static_cast<size_t>(INT_MAX))
    throw IOException(SQLITE_TOOBIG, LayerMessage(__FILE__, "TCPRD9i::StatementImpl::StatementImpl",
                                                  " - SQL text too long"));
  if (sqlite3_prepare_v2(manager_->connection, sql_.c_str(), static_cast<int>(sql_.size()),
                         &statement_, nullptr) != SQLITE_OK) {
    // sqlite3_finalize does nothing on a null handle, so this call does no harm whatever the
    // failed prepare left behind.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    raise_database_error(manager_->connection, __FILE__, "TCPRD9i::StatementImpl::StatementImpl",
                         sql_);
  }
  // A text that is empty or holds only whitespace prepares to a null handle; it then has zero
  // columns, and Run, RunIntegers, ColumnName and Reset all treat it as a statement with no rows.
  column_count_ = statement_ ? sqlite3_column_count(statement_) : 0;
}

// The destructor body runs before the members are destroyed, so the statement is finalized while
// manager_ still holds the connection open.
StatementImpl::~StatementImpl() { sqlite3_finalize(statement_); }

int StatementImpl::Bind(int index, const CellValue& value) {
  // SQLite numbers its parameters from 1, so index 0 binds the first `?`.
  return BindCellValue(statement_, index + 1, value);
}

void StatementImpl::Run() {
  was_run_ = true;
  // Rows from an earlier run are dropped, so NumRows and Get only ever see the latest run.
  rows_.clear();
  if (!statement_) return;  // an empty text prepares to nothing and yields no rows
  for (;;) {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
      CellRow row;
      row.reserve(static_cast<size_t>(column_count_));
      for (int column = 0; column < column_count_; ++column)
        row.push_back(ReadCellValue(statement_, column));
      rows_.push_back(std::move(row));
      continue;
    }
    if (result == SQLITE_DONE) return;
    raise_database_error(manager_->connection, __FILE__, "TCPRD9i::StatementImpl::Run",
                         "SQL text: " + sql_);
  }
}

std::vector<int64_t> StatementImpl::RunIntegers() {
  was_run_ = true;
  rows_.clear();
  std::vector<int64_t> values;
  if (!statement_) return values;
  for (;;) {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
      // A NULL, real or text value in column 0 throws at its row; values pushed before it are lost
      // with the local vector.
      if (sqlite3_column_type(statement_, 0) != SQLITE_INTEGER) throw boost::bad_any_cast();
      values.push_back(sqlite3_column_int64(statement_, 0));
      continue;
    }
    if (result == SQLITE_DONE) return values;
    raise_database_error(manager_->connection, __FILE__, "TCPRD9i::StatementImpl::Run",
                         "SQL text: " + sql_);
  }
}

std::string StatementImpl::ColumnName(int32_t column) const {
  const char* name = statement_ ? sqlite3_column_name(statement_, column) : nullptr;
  return name ? name : "";
}

// sqlite3_reset keeps the bound values, so a rerun after Reset uses the same bindings unless they
// are bound again.
int StatementImpl::Reset() { return statement_ ? sqlite3_reset(statement_) : SQLITE_OK; }

size_t StatementImpl::NumRows() const {
  // was_run_ is also set by RunIntegers, which keeps no rows, so NumRows then reports 0.
  if (!was_run_)
    throw std::runtime_error(
        LayerMessage(__FILE__, "Statement::NumRows", " - Statement::Run was not called"));
  return rows_.size();
}

CellValue& StatementImpl::Get(size_t row, size_t column) {
  if (row >= rows_.size() || column >= rows_[row].size())
    throw std::out_of_range(kInvalidVectorSubscript);
  return rows_[row][column];
}

}  // namespace TCPRD9i
