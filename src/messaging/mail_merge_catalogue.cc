// MailMerge's field lists: adding fields, the editors' option list and the loads of a group's
// fields from web_mailmerge.
#include <functional>
#include <memory>
#include <string>

#include "data/connection.h"
#include "data/recordset.h"
#include "data/sqlite_statements.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/general_text.h"
#include "frame/module_state.h"
#include "frame/web_text.h"
#include "messaging/single_select.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/mail_merge.h"

namespace tarnbeck {

namespace {

// The fields a group may use, with `column` of each, in the order of their descriptions.
std::u16string GroupFieldsSql(std::u16string_view column, int32_t group) {
  return u"SELECT m.merge_field , m." + std::u16string(column) +
         u" FROM web_mailmerge m JOIN web_mailmerge_permission p ON p.web_mailmerge_ref = m.web_mailmerge_ref AND "
         u"web_mailmerge_group_ref = " +
         frame::SqlQuoted(ToText(Variant(group))) + u" ORDER BY m.merge_description";
}

// Runs `sql` on `connection` and calls `row` with the two columns of each row as text.
// Errors: 94 for a null column; the database's.
void ForEachFieldRow(const std::u16string& sql, data::Connection& connection,
                     const std::function<void(std::u16string, std::u16string)>& row) {
  // On the embedded engine the SELECT stays prepared and its rows are read as they are stepped.
  if (auto* engine = dynamic_cast<data::SqliteStatements*>(connection.session().get())) {
    if (const std::shared_ptr<const data::TranslatedBatch> select = messaging::SingleSelect(sql)) {
      for (std::unique_ptr<data::Cursor> rows = engine->Rows(select->statements[0].sql.c_str(), {}); !rows->AtEnd();
           rows->Next()) {
        row(ToText(rows->Value(0)), ToText(rows->Value(1)));
      }
      return;
    }
  }
  data::Recordset rows;
  rows.Open(sql, connection, -1, -1, -1);
  for (; !rows.Eof(); rows.MoveNext()) {
    row(ToText(rows.Value(0)), ToText(rows.Value(1)));
  }
  rows.Close();
}

// As above, on a connection of its own.
void ForEachFieldRow(const std::u16string& sql, const std::u16string& connection_string,
                     const std::function<void(std::u16string, std::u16string)>& row) {
  data::Connection connection;
  connection.Open(connection_string, u"", u"", -1);
  ForEachFieldRow(sql, connection, row);
  connection.Close();
}

}  // namespace

void MailMerge::addMergeField(const Variant& Description, const Variant& MergeField) {
  merge_fields_.Add(MergeField, Description);
}

void MailMerge::addSqlField(const Variant& sql, const Variant& MergeField) { sql_fields_.Add(MergeField, sql); }

std::u16string MailMerge::ReturnMergeOptionsList() {
  const std::vector<Variant> keys = merge_fields_.Keys();
  // The field is the label key of a web_text statement: refuse a NUL before the first one runs.
  for (const Variant& key : keys) {
    frame::RequireNoNul(ToText(key), u"MergeField");
  }
  std::u16string options;
  for (const Variant& key : keys) {
    const std::u16string field = ToText(key);
    const std::u16string description = ToText(merge_fields_.Item(key));
    options += u"<option value=\"" + frame::HtmlEncode(field) + u"\">" +
               ToText(frame::GetWebText(u"MailMerge", field, frame::HtmlEncode(description))) + u"</option>";
  }
  return options;
}

void MailMerge::GetMergeFields(const int32_t& group, const bool& clear, const std::u16string& connectionString) {
  std::u16string sql;
  frame::ErrorTrap trap;
  trap.Run(
      last_error_,
      [&] {
        if (clear) {
          merge_fields_.RemoveAll();
          clear_merge_obj_ = true;
        }
        if (!clear_merge_obj_) {
          return;
        }
        sql = GroupFieldsSql(u"merge_description", group);
        ForEachFieldRow(sql, frame::ApplyConnectionString(connectionString),
                        [&](std::u16string field, std::u16string description) {
                          merge_fields_.Add(Variant(std::move(field)), Variant(std::move(description)));
                        });
      },
      [&](const Error& error) {
        last_sql_ = sql;
        return frame::NumberedReport(error);
      });
}

bool MailMerge::LoadSqlFields(int32_t group, data::Connection& connection) {
  std::u16string sql;
  frame::ErrorTrap trap;
  return trap.Run(
      last_error_,
      [&] {
        if (!clear_sql_merge_obj_) {
          return;
        }
        sql = GroupFieldsSql(u"merge_sql", group);
        ForEachFieldRow(sql, connection, [&](std::u16string field, std::u16string statement) {
          Variant key(std::move(field));
          if (!sql_fields_.Exists(key)) {
            sql_fields_.Add(key, Variant(std::move(statement)));
          }
        });
      },
      [&](const Error& error) {
        last_sql_ = sql;
        return frame::NumberedReport(error);
      });
}

}  // namespace tarnbeck
