// A small table rebuilt in a new form without ALTER TABLE ... RENAME, which
// parses every statement of the schema again (milliseconds with a session's
// hundred-odd tables and triggers). The new form is filled as a temporary
// table under its working name; the statements that fill and adjust it run
// unchanged, since an unqualified name finds the temporary table first. Then
// the new form takes the old table's place under the final name, written as
// the rename would have written it: CREATE TABLE "name" ( ... ).
//
//   TableRebuild chainer(db, kCreateNewChainer, "NEW_chainer", "chainer");
//   exec(kFillNewChainer);      // INSERT INTO NEW_chainer SELECT ... FROM chainer
//   exec(kDropChainer);
//   chainer.Finish();           // instead of ALTER TABLE NEW_chainer RENAME TO chainer
//
// Only for a form with no AUTOINCREMENT and no reference to itself, and with
// no index or trigger made on the working name (they would go with the
// temporary table); indexes are made on the final name after Finish.
#pragma once

#include <sqlite3.h>

#include <string>

// `name` as an identifier in SQL text: double-quoted, quotes doubled.
std::string QuotedName(const std::string& name);

class TableRebuild {
 public:
  // `create` is "CREATE TABLE <working_name> ( ... )".
  TableRebuild(sqlite3* db, const std::string& create, const std::string& working_name, const std::string& name);
  TableRebuild(const TableRebuild&) = delete;
  TableRebuild& operator=(const TableRebuild&) = delete;

  // After the caller dropped the old table: creates the final table, copies
  // the rows in row order and drops the temporary one.
  void Finish();

 private:
  sqlite3* db_;
  std::string form_;  // the text after the working name
  std::string working_name_;
  std::string name_;
};
