/*
 * Checks a CREATE TABLE text, builds the table under its working name as a temporary table, and in
 * Finish creates it again in main under the quoted final name and copies the rows across. Finish
 * depends on form_, the text the constructor cut from the working-name statement, so the same
 * object must do both.
 */
#include "engine/steps/table_rebuild.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>

#include "common/sql_utils.h"

namespace {

const char kCreateTable[] = "CREATE TABLE ";

bool HasAutoincrement(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text.find("AUTOINCREMENT") != std::string::npos;
}

}  // namespace

std::string QuotedName(const std::string& name) {
  char* quoted = sqlite3_mprintf("\"%w\"", name.c_str());
  if (quoted == nullptr) throw std::bad_alloc();
  std::string text(quoted);
  sqlite3_free(quoted);
  return text;
}

TableRebuild::TableRebuild(sqlite3* db, const std::string& create, const std::string& working_name,
                           const std::string& name)
    : db_(db), working_name_(working_name), name_(name) {
  const std::string head = kCreateTable + working_name + " ";
  // The text is refused if it does not start with exactly the head, if the working name appears
  // anywhere after the head (a reference to itself), or if it contains AUTOINCREMENT in any letter
  // case.
  if (create.compare(0, head.size(), head) != 0 ||
      create.find(working_name, head.size()) != std::string::npos ||
      HasAutoincrement(create))
    throw std::logic_error("TableRebuild - not a form it can rebuild: " + create);
  // The space before "(" is kept. With head "CREATE TABLE NEW_chainer ", form_ becomes " ( obj_id
  // ...", so Finish writes CREATE TABLE "chainer" ( obj_id ....
  form_ = create.substr(head.size() - 1);
  mixer_session::exec_statement(db_, "CREATE TEMP TABLE " + working_name_ + form_);
}

void TableRebuild::Finish() {
  mixer_session::exec_statement(db_, kCreateTable + QuotedName(name_) + form_);
  mixer_session::exec_statement(
      db_, "INSERT INTO main." + QuotedName(name_) + " SELECT * FROM temp." + QuotedName(working_name_));
  mixer_session::exec_statement(db_, "DROP TABLE temp." + QuotedName(working_name_));
}
