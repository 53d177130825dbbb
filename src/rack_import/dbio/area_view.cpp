/*
 * Implements the reader and writer views over areas. Both keep their cells in an AreaViewData,
 * laid out area by area, so a cell is found by area and column through column_cells and
 * first_cells. A reader runs one SELECT when it is built, keeps every result row and moves the
 * rows one at a time into its cells on Next. A writer gathers one destination row in its cells.
 * For each area, Commit first tries an UPDATE keyed on the table's primary key over the flagged
 * cells and falls back to an INSERT when no row changed. Both statements are prepared once and
 * cached by their SQL text.
 */
#include "rack_import/dbio/area_view.h"

#include "rack_import/dbio/io_errors.h"
#include "rack_import/dbio/io_manager_impl.h"

#include <cstdint>

namespace TCPRD9i {

namespace {

// Reader state: rows holds every selected row, and row_index is the row now in the cells, starting
// at 0, which the constructor shows.
struct AreaViewRImpl : AreaViewData {
  AreaViewRImpl(std::shared_ptr<IOManagerImpl> manager, const AreaShapes& areas)
      : AreaViewData(areas), manager(std::move(manager)) {}
  // Rows are shown once each, in order, so their values move into the cells.
  void Show(size_t row) {
    // The values are moved out of rows, so a row can be shown only once; Next only ever advances,
    // so no row is shown twice.
    for (size_t i = 0; i < cells.size(); ++i) cells[i].value = std::move(rows[row][i]);
  }
  std::shared_ptr<IOManagerImpl> manager;
  int64_t row_index = 0;
  std::vector<CellRow> rows;
};

// Writer state: the manager whose connection runs the statements, the statement cache by SQL text,
// the primary key per table, and one AreaStatements per area, sized to the list of areas.
struct AreaViewWImpl : AreaViewData {
  AreaViewWImpl(std::shared_ptr<IOManagerImpl> manager, const AreaShapes& areas)
      : AreaViewData(areas), manager(std::move(manager)), area_statements(areas.size()) {}

  // Returns the cached statement for this SQL, reset for new bindings, or prepares and caches a
  // new one. The map owns the statements through shared pointers and nothing here erases them, so
  // the raw pointers kept in AreaStatements stay valid while the view lives.
  StatementImpl& Cached(const std::string& sql) {
    auto found = statements.find(sql);
    if (found != statements.end()) {
      found->second->Reset();
      return *found->second;
    }
    auto statement = std::make_shared<StatementImpl>(manager, sql);
    statements.emplace(sql, statement);
    return *statement;
  }

  std::string primary_key(const std::string& table);
  bool commit_try_update(size_t area);
  void commit_insert(size_t area);
  void ResetCells(bool keep_values) {
    update_flags.assign(cells.size(), true);
    if (!keep_values)
      for (AreaCell& cell : cells) cell.value = CellValue();
  }

  // What every row of an area writes through, found once: its key cell, its
  // INSERT, and its UPDATE for each set of update flags met so far (null
  // when the flags leave nothing to set).
  struct AreaStatements {
    bool has_key = false;
    std::string key;
    size_t key_cell = 0;
    StatementImpl* insert = nullptr;
    std::map<std::vector<bool>, StatementImpl*> updates;
  };

  std::shared_ptr<IOManagerImpl> manager;
  std::map<std::string, std::shared_ptr<StatementImpl>> statements;
  std::map<std::string, std::string> primary_keys;
  std::vector<AreaStatements> area_statements;
};

const char* const kCommitTryUpdate = "TCPRD9i::AreaViewW::Impl::commit_try_update";
const char* const kPrimaryKey = "TCPRD9i::AreaViewW::Impl::primary_key";

// Finds a table's primary-key column once and caches it. The probe gives the column names, and
// SQLite's column metadata tells which column belongs to the key. The first such column in select
// order is taken, so a composite key yields only one column. Throws LogicError when the probe
// gives no row or no column is a key.
std::string AreaViewWImpl::primary_key(const std::string& table) {
  auto cached = primary_keys.find(table);
  if (cached != primary_keys.end()) return cached->second;

  // The outer join yields exactly one row even for an empty table, which is
  // enough to learn the column names.
  StatementImpl probe(manager, "SELECT t.* FROM (SELECT 1) LEFT JOIN " + table + " AS t LIMIT 1");
  probe.Run();
  if (probe.NumRows() != 1)
    throw LogicError(LayerMessage(__FILE__, kPrimaryKey,
                                  " - cannot determine private key for table " + table +
                                      " - statement evaluation error"));
  std::vector<std::string> names;
  for (int32_t i = 0; i < probe.ColumnCount(); ++i) names.push_back(probe.ColumnName(i));

  for (const std::string& name : names) {
    int is_primary_key = 0;
    // A column whose metadata lookup fails is skipped rather than treated as an error.
    if (sqlite3_table_column_metadata(manager->connection, "main", table.c_str(), name.c_str(),
                                      nullptr, nullptr, nullptr, &is_primary_key,
                                      nullptr) == SQLITE_OK &&
        is_primary_key) {
      primary_keys.emplace(table, name);
      return name;
    }
  }
  throw LogicError(LayerMessage(__FILE__, kPrimaryKey, " - no primary key for table  " + table));
}

// Returns true when the UPDATE changed at least one row; false sends Commit to INSERT. The key
// column and its cell are found on the area's first commit and reused after that. Throws
// LogicError when the area lacks its key column or the key cell is empty, because the WHERE clause
// needs that value.
bool AreaViewWImpl::commit_try_update(size_t area) {
  const AreaShape& shape = areas[area];
  AreaStatements& known = area_statements[area];
  if (!known.has_key) {
    const std::string key = primary_key(shape.table);
    auto key_cell = column_cells[area].find(key);
    if (key_cell == column_cells[area].end())
      throw LogicError(LayerMessage(__FILE__, kCommitTryUpdate,
                                    " - primary key " + key + " of table " + shape.table +
                                        " is not among the columns of the area"));
    known.key = key;
    known.key_cell = key_cell->second;
    known.has_key = true;
  }
  if (cells[known.key_cell].value.empty())
    throw LogicError(LayerMessage(__FILE__, kCommitTryUpdate,
                                  " - primary key has to be specified for the operation; if you use "
                                  "copy operation just specify key as well"));

  // This area's slice of the flags is the cache key. For example, an area with columns id, name,
  // size starting at cell 3 uses flags 3 to 5; with name switched off, the UPDATE sets only size.
  const auto first = update_flags.begin() + static_cast<std::ptrdiff_t>(first_cells[area]);
  const std::vector<bool> flags(first, first + static_cast<std::ptrdiff_t>(shape.columns.size()));
  auto found = known.updates.find(flags);
  if (found == known.updates.end()) {
    const std::string sql = AreaViewW::BuildUpdate(shape, known.key, update_flags, first_cells[area]);
    // An empty SQL text means no column besides the key is flagged. It is cached as nullptr, so
    // rows with these flags go straight to INSERT.
    found = known.updates.emplace(flags, sql.empty() ? nullptr : &Cached(sql)).first;
  } else if (found->second) {
    found->second->Reset();
  }
  if (!found->second) return false;

  StatementImpl& statement = *found->second;
  // Parameters are bound in the order BuildUpdate wrote the assignments, skipping the key and
  // unflagged cells; the key goes last, for the WHERE clause.
  int index = 0;
  for (size_t i = 0; i < shape.columns.size(); ++i) {
    const size_t cell = first_cells[area] + i;
    if (cell != known.key_cell && update_flags[cell]) statement.Bind(index++, cells[cell].value);
  }
  statement.Bind(index, cells[known.key_cell].value);
  statement.Run();
  // sqlite3_changes counts the rows changed by this connection's latest statement; a key that
  // matches no row gives 0, so the row is inserted instead.
  return sqlite3_changes(manager->connection) > 0;
}

// Inserts every column of the area whatever its flags; the INSERT is prepared on the first call
// and reset on later ones.
void AreaViewWImpl::commit_insert(size_t area) {
  const AreaShape& shape = areas[area];
  StatementImpl*& insert = area_statements[area].insert;
  if (!insert)
    insert = &Cached(AreaViewW::BuildInsert(shape));
  else
    insert->Reset();
  StatementImpl& statement = *insert;
  for (size_t i = 0; i < shape.columns.size(); ++i)
    statement.Bind(static_cast<int>(i), cells[first_cells[area] + i].value);
  statement.Run();
}

}  // namespace

// ---- AreaViewData -----------------------------------------------------------

AreaViewData::AreaViewData(const AreaShapes& areas_in) : areas(areas_in) {
  // Cells are laid out area by area in column order. For areas A(x, y) and B(z), A's cells are 0
  // and 1, B's cell is 2, and first_cells is {0, 2}. Every update flag starts on.
  column_cells.resize(areas.size());
  for (size_t a = 0; a < areas.size(); ++a) {
    first_cells.push_back(cells.size());
    table_areas[areas[a].table] = a;
    for (const std::string& column : areas[a].columns) {
      column_cells[a][column] = cells.size();
      cells.push_back(AreaCell{areas[a].table, column, CellValue()});
    }
  }
  update_flags.assign(cells.size(), true);
}

size_t AreaViewData::AreaOfTable(const std::string& table) const {
  auto found = table_areas.find(table);
  if (found == table_areas.end()) throw std::out_of_range(kInvalidMapKey);
  return found->second;
}

// An area index past the end already throws inside vector::at, with that library's own message.
size_t AreaViewData::CellOfColumn(size_t area, const std::string& column) const {
  auto found = column_cells.at(area).find(column);
  if (found == column_cells[area].end()) throw std::out_of_range(kInvalidMapKey);
  return found->second;
}

// ---- AreaTable / AreaView ---------------------------------------------------

AreaCell& AreaTable::operator[](const std::string& column) {
  return view_->cells[view_->CellOfColumn(area_, column)];
}

void AreaTable::SetUpdateFlag(const std::string& column, bool on) {
  view_->update_flags[view_->CellOfColumn(area_, column)] = on;
}

AreaTable AreaView::operator[](const std::string& table) {
  return AreaTable(data_, data_->AreaOfTable(table));
}

AreaCell& AreaView::CellAt(size_t index) {
  // Checked like vector::at, but throws with the kInvalidVectorSubscript text.
  if (index >= data_->cells.size()) throw std::out_of_range(kInvalidVectorSubscript);
  return data_->cells[index];
}

size_t AreaView::NumCells() const { return data_->cells.size(); }

const AreaShapes& AreaView::Areas() const { return data_->areas; }

// ---- AreaViewR --------------------------------------------------------------

std::string AreaViewR::BuildSelect(const AreaShapes& areas, const std::string& key,
                                   const std::string& order) {
  // Selects every cell's column in cell order, so result column i fills cell i. Example: areas
  // t(id, a) and u(b) give SELECT 't'.id, 't'.a, 'u'.b FROM 't' LEFT JOIN 'u' ON 't'.<join_column>
  // = 'u'.<joined_column> ORDER BY 't'.id. A source row with no match leaves that area's cells
  // empty.
  std::string sql = "SELECT ";
  bool first = true;
  for (const AreaShape& area : areas)
    for (const std::string& column : area.columns) {
      if (!first) sql += ", ";
      first = false;
      sql += "'" + area.table + "'." + column;
    }
  // Needs at least one area; the constructor checks this before calling.
  sql += " FROM '" + areas.front().table + "'";
  for (size_t a = 1; a < areas.size(); ++a)
    sql += " LEFT JOIN '" + areas[a].table + "' ON '" + areas[a - 1].table + "'." +
           areas[a].join_column + " = '" + areas[a].table + "'." + areas[a].joined_column;
  sql += " ORDER BY ";
  sql += order.empty() ? "'" + areas.front().table + "'." + key : order;
  return sql;
}

AreaViewR::AreaViewR(std::shared_ptr<IOManagerImpl> manager, const AreaShapes& areas,
                     const std::string& key, const std::string& order) {
  if (areas.empty())
    throw LogicError(LayerMessage(__FILE__, "TCPRD9i::AreaViewR::AreaViewR", " - no areas"));
  auto impl = std::make_shared<AreaViewRImpl>(manager, areas);
  {
    // The SELECT runs only here; Next then works on the kept rows alone.
    StatementImpl select(manager, BuildSelect(areas, key, order));
    select.Run();
    // The select has a column for every cell.
    impl->rows = select.TakeRows();
  }
  // With no rows nothing is shown, and every cell stays empty.
  if (!impl->rows.empty()) impl->Show(0);
  data_ = impl;
}

void AreaViewR::Next() {
  auto* impl = static_cast<AreaViewRImpl*>(data_.get());
  ++impl->row_index;
  // Past the last row, row_index keeps growing while the cells hold the last shown values, so
  // RowIndex can equal or exceed NumRows.
  if (impl->row_index >= 0 && static_cast<size_t>(impl->row_index) < impl->rows.size())
    impl->Show(static_cast<size_t>(impl->row_index));
}

int64_t AreaViewR::RowIndex() const { return static_cast<AreaViewRImpl*>(data_.get())->row_index; }

size_t AreaViewR::NumRows() const { return static_cast<AreaViewRImpl*>(data_.get())->rows.size(); }

// ---- AreaViewW --------------------------------------------------------------

std::string AreaViewW::BuildUpdate(const AreaShape& area, const std::string& key_column,
                                   const std::vector<bool>& flags, size_t first_cell) {
  // Example: columns id, name, size with key id and the name flag off give UPDATE 'parts' SET size
  // = ? WHERE id = ?. When only the key would be left, the empty string is returned.
  std::string assignments;
  for (size_t i = 0; i < area.columns.size(); ++i) {
    if (area.columns[i] == key_column || !flags[first_cell + i]) continue;
    if (!assignments.empty()) assignments += ", ";
    assignments += area.columns[i] + " = ?";
  }
  if (assignments.empty()) return std::string();
  return "UPDATE '" + area.table + "' SET " + assignments + " WHERE " + key_column + " = ?";
}

std::string AreaViewW::BuildInsert(const AreaShape& area) {
  std::string columns, marks;
  // Column names go in unquoted and in area order, matching the binding order in commit_insert.
  for (size_t i = 0; i < area.columns.size(); ++i) {
    if (i) {
      columns += ", ";
      marks += ", ";
    }
    columns += area.columns[i];
    marks += "?";
  }
  return "INSERT INTO '" + area.table + "' (" + columns + ") VALUES (" + marks + ")";
}

AreaViewW::AreaViewW(std::shared_ptr<IOManagerImpl> manager, const AreaShapes& areas)
    : AreaView(std::make_shared<AreaViewWImpl>(std::move(manager), areas)) {
  // An empty list of areas is refused, because PrimaryKey uses the first area.
  if (areas.empty())
    throw LogicError(LayerMessage(__FILE__, "TCPRD9i::AreaViewW::AreaViewW", " - no areas"));
}

void AreaViewW::Commit(bool keep_values) {
  auto* impl = static_cast<AreaViewWImpl*>(data_.get());
  // Areas are written in their listed order, and each is decided on its own, so one area may be
  // updated while another is inserted.
  for (size_t area = 0; area < impl->areas.size(); ++area)
    if (!impl->commit_try_update(area)) impl->commit_insert(area);
  // Flags are set again even under keep_values, so every commit starts with a full UPDATE unless
  // the caller clears flags once more.
  impl->ResetCells(keep_values);
}

void AreaViewW::Discard() { static_cast<AreaViewWImpl*>(data_.get())->ResetCells(false); }

std::string AreaViewW::PrimaryKey() {
  auto* impl = static_cast<AreaViewWImpl*>(data_.get());
  return impl->primary_key(impl->areas.front().table);
}

}  // namespace TCPRD9i
