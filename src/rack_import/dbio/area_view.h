// Reader and writer views over areas (a table and some of its columns). A
// reader selects the areas' columns from the source, left-joining every
// further area to the one before it, and presents one row at a time in its
// cells; a writer's cells form one destination row, written by Commit as an
// UPDATE of the row with the same primary key or else an INSERT.
#pragma once

#include "rack_import/area_shape.h"
#include "rack_import/dbio/cell_value.h"
#include "rack_import/dbio/statement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TCPRD9i {

struct IOManagerImpl;

struct AreaCell {
  std::string table;
  std::string column;
  CellValue value;
};

// What reader and writer views share: the cells and the lookups into them.
struct AreaViewData {
  explicit AreaViewData(const AreaShapes& areas);
  virtual ~AreaViewData() = default;

  size_t AreaOfTable(const std::string& table) const;
  size_t CellOfColumn(size_t area, const std::string& column) const;

  AreaShapes areas;  // a copy: a view never depends on its creator's list
  std::vector<AreaCell> cells;
  std::vector<std::map<std::string, size_t>> column_cells;  // per area; a repeated column: the later cell
  std::map<std::string, size_t> table_areas;                 // a repeated table: the later area
  std::vector<size_t> first_cells;                           // per area
  std::vector<bool> update_flags;                            // per cell; used by writers
};

// The cells of one area of a view, found by column name.
class AreaTable {
 public:
  AreaTable(std::shared_ptr<AreaViewData> view, size_t area) : view_(std::move(view)), area_(area) {}
  // std::out_of_range("invalid map<K, T> key") for a column the area does not list.
  AreaCell& operator[](const std::string& column);
  // Writer views: include or leave out the column's cell in the next UPDATE.
  void SetUpdateFlag(const std::string& column, bool on);

 private:
  std::shared_ptr<AreaViewData> view_;
  size_t area_;
};

class AreaView {
 public:
  bool IsValid() const { return static_cast<bool>(data_); }
  // std::out_of_range("invalid map<K, T> key") for a table that is not one of the areas.
  AreaTable operator[](const std::string& table);
  AreaCell& CellAt(size_t index);
  size_t NumCells() const;
  const AreaShapes& Areas() const;

 protected:
  AreaView() = default;
  explicit AreaView(std::shared_ptr<AreaViewData> data) : data_(std::move(data)) {}
  std::shared_ptr<AreaViewData> data_;
};

class AreaViewR : public AreaView {
 public:
  AreaViewR() = default;
  // Runs the view's SELECT, keeps every row and shows row 0 (all cells empty
  // when there is none).
  AreaViewR(std::shared_ptr<IOManagerImpl> manager, const AreaShapes& areas, const std::string& key,
            const std::string& order);
  // Shows the next row; past the last row the cells keep the last row's values.
  void Next();
  int64_t RowIndex() const;
  size_t NumRows() const;

  static std::string BuildSelect(const AreaShapes& areas, const std::string& key,
                                 const std::string& order);
};

class AreaViewW : public AreaView {
 public:
  AreaViewW() = default;
  AreaViewW(std::shared_ptr<IOManagerImpl> manager, const AreaShapes& areas);
  // Writes the current row area by area; then every update flag is set again
  // and, unless keep_values, every cell emptied.
  void Commit(bool keep_values);
  // Writes nothing; sets every update flag and empties every cell.
  void Discard();
  // The primary-key column of the first area's table.
  std::string PrimaryKey();

  static std::string BuildUpdate(const AreaShape& area, const std::string& key_column,
                                 const std::vector<bool>& flags, size_t first_cell);
  static std::string BuildInsert(const AreaShape& area);
};

}  // namespace TCPRD9i
