#include "site/submission.h"

#include "data/iso_timestamp.h"
#include "data/write_lock.h"
#include "frame/general_sql.h"
#include "site/html.h"
#include "site/rows.h"
#include "site/site_tables.h"
#include "site/staff_password.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

constexpr std::string_view kField = "_submission";

bool IsSubmissionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void Exec(const std::u16string& sql) { frame::ExecuteSql(sql, std::u16string()); }

// The spent record of `submission` for `kind` (0: none). Built by appends: g++ 12 at -O3 misreads
// literal + temporary.
int32_t Spent(const std::string& submission, std::u16string_view kind) {
  if (auto tables = SiteTables::ForThread()) {
    const auto rows = tables->Run("SELECT record_ref FROM site_submission WHERE submission_id = ? AND kind = ?",
                                  {Variant(FromUtf8(submission)), Variant(std::u16string(kind))});
    return rows.empty() ? 0 : ToInt32(rows[0][0]);
  }
  std::u16string sql = u"SELECT record_ref FROM site_submission WHERE submission_id = '";
  sql += FromUtf8(submission);
  sql += u"' AND kind = '";
  sql += kind;
  sql += u"'";
  std::vector<Row> spent = QueryRows(sql);
  return spent.empty() ? 0 : spent[0].Number(u"record_ref");
}

}  // namespace

void EnsureSubmissionTable() {
  if (SiteTables::ForThread()) return;  // made with the server's other site tables
  Exec(
      u"CREATE TABLE IF NOT EXISTS site_submission (submission_id TEXT NOT NULL, kind TEXT NOT NULL, record_ref "
      u"INTEGER NOT NULL, PRIMARY KEY (submission_id, kind))");
}

std::string SubmissionField(const PageRequest& page) {
  std::string id = page.Param(kField);
  if (!IsSubmissionId(id)) id = RandomHex(16);
  return "<input type=\"hidden\" name=\"" + std::string(kField) + "\" value=\"" + id + "\">";
}

std::string PostedSubmission(const PageRequest& page) {
  std::string id = page.Param(kField);
  if (!IsSubmissionId(id)) {
    throw PageError(400,
                    "This form carries no submission id of this site's form page. Open the page again and "
                    "send the form from there.");
  }
  return id;
}

int32_t SpentSubmission(const std::string& submission, std::u16string_view kind) { return Spent(submission, kind); }

namespace {

// SaveOnce on a database server: the same steps with bound values, in the write lock's transaction.
// Two processes may take the same id at once (a post sent twice to two processes): the second's
// insert of the id waits for the first's transaction and then finds the key taken; its record is
// rolled back with the savepoint, and the first's record is the answer.
int32_t SaveOnceOnServer(const SiteTables& tables, const std::string& submission, std::u16string_view kind,
                         const std::function<int32_t()>& save) {
  const Variant id(FromUtf8(submission));
  const Variant kind_value{std::u16string(kind)};
  int32_t record = 0;
  try {
    data::WriteLockScope write_lock;
    tables.Run("SAVEPOINT site_save");
    try {
      record = Spent(submission, kind);
      if (record == 0) {
        record = save();
        tables.Run("INSERT INTO site_submission (submission_id, kind, record_ref) VALUES (?, ?, ?)",
                   {id, kind_value, Variant(record)});
      }
      tables.Run("RELEASE SAVEPOINT site_save");
    } catch (...) {
      int32_t other = 0;
      try {
        tables.Run("ROLLBACK TO SAVEPOINT site_save");
        tables.Run("RELEASE SAVEPOINT site_save");
        other = Spent(submission, kind);
      } catch (const std::exception&) {
        // The connection is gone: the server has rolled back the transaction with it.
      }
      if (other == 0) throw;
      record = other;
    }
  } catch (const PageError&) {
    throw;
  } catch (const std::exception& error) {
    throw NothingStored(error.what());
  }
  return record;
}

}  // namespace

int32_t SaveOnce(const std::string& submission, std::u16string_view kind, const std::function<int32_t()>& save) {
  if (auto tables = SiteTables::ForThread()) return SaveOnceOnServer(*tables, submission, kind, save);
  // Built by appends: g++ 12 at -O3 misreads literal + temporary.
  std::u16string id(1, u'\'');
  id += FromUtf8(submission);
  id += u'\'';
  std::u16string kind_text(1, u'\'');
  kind_text += kind;
  kind_text += u'\'';
  int32_t record = 0;
  std::u16string insert = u"INSERT INTO site_submission (submission_id, kind, record_ref) VALUES (";
  insert += id;
  insert += u", ";
  insert += kind_text;
  insert += u", ";
  try {
    data::WriteLockScope write_lock;
    // The savepoint undoes a part-made record: without it, the statements that ran before a failing
    // one would be committed with the scope.
    Exec(u"SAVEPOINT site_save");
    try {
      record = Spent(submission, kind);
      if (record == 0) {
        record = save();
        insert += FromUtf8(std::to_string(record));
        insert += u")";
        Exec(insert);
      }
      Exec(u"RELEASE site_save");
    } catch (...) {
      try {
        Exec(u"ROLLBACK TO site_save");
        Exec(u"RELEASE site_save");
      } catch (const std::exception&) {
        // The engine has ended the transaction itself (the scope reports it lost): nothing stays.
      }
      throw;
    }
  } catch (const PageError&) {
    throw;
  } catch (const std::exception& error) {
    throw NothingStored(error.what());
  }
  return record;
}

}  // namespace tarnbeck::site
