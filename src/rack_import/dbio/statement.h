// A prepared statement of the rack-import database layer. Running it steps to
// the end and keeps every row, so callers read results by row and column.
#pragma once

#include "rack_import/dbio/cell_value.h"

#include <cstddef>
#include <memory>
#include <string>

namespace TCPRD9i {

struct IOManagerImpl;

class StatementImpl {
 public:
  // Prepares the whole text; IOException with the text as comments on failure.
  StatementImpl(std::shared_ptr<IOManagerImpl> manager, const std::string& sql);
  ~StatementImpl();
  StatementImpl(const StatementImpl&) = delete;
  StatementImpl& operator=(const StatementImpl&) = delete;

  int Bind(int index, const CellValue& value);  // index counts from 0
  void Run();
  // Run for a one-column integer result: the values straight into a vector,
  // none kept as rows. A value that is not an integer throws
  // boost::bad_any_cast, as casting it from a kept row would.
  std::vector<int64_t> RunIntegers();
  int Reset();
  size_t NumRows() const;
  CellValue& Get(size_t row, size_t column);
  // The rows of the last run, handed over; the statement keeps none.
  std::vector<CellRow> TakeRows() {
    std::vector<CellRow> taken;
    taken.swap(rows_);
    return taken;
  }
  const std::string& Sql() const { return sql_; }
  int32_t ColumnCount() const { return column_count_; }
  std::string ColumnName(int32_t column) const;

 private:
  std::shared_ptr<IOManagerImpl> manager_;  // keeps the connection open while prepared
  sqlite3_stmt* statement_ = nullptr;
  std::string sql_;
  int32_t column_count_ = 0;
  std::vector<CellRow> rows_;
  bool was_run_ = false;
};

class Statement {
 public:
  Statement() = default;
  explicit Statement(std::shared_ptr<StatementImpl> impl) : impl_(std::move(impl)) {}

  // Binds to parameter index + 1; returns SQLite's result code.
  int Bind(int index, const CellValue& value) { return impl_->Bind(index, value); }
  // Steps to the end, keeping every row. Does not reset first: run again
  // only after Reset.
  void Run() { impl_->Run(); }
  int Reset() { return impl_->Reset(); }
  // Rows of the last run; std::runtime_error before any run.
  size_t NumRows() const { return impl_->NumRows(); }
  // std::out_of_range("invalid vector subscript") outside the rows or columns.
  CellValue& Get(size_t row, size_t column) { return impl_->Get(row, column); }
  bool IsValid() const { return static_cast<bool>(impl_); }

 private:
  std::shared_ptr<StatementImpl> impl_;
};

}  // namespace TCPRD9i
