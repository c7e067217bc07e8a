#include "data/odbc_session.h"

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "data/data_errors.h"
#include "data/iso_timestamp.h"
#include "data/sql_dialect.h"
#include "data/statement_cache.h"
#include "data/tsql_translator.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/date.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// Longer varchar parameters go as long text (SQL Server's varchar(max)).
constexpr size_t kMaxVarCharParameter = 8000;

// The process's ODBC environment (ODBC 3 behaviour), made on first use and kept for the process.
SQLHENV Environment() {
  // Initialising a local static is thread-safe, so threads racing to the first use share one
  // handle. A failed allocation is kept as well: later calls get the same null handle and do not
  // try again.
  static const SQLHENV env = [] {
    SQLHENV handle = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle))) return SQLHENV{SQL_NULL_HENV};
    // The version has to be set before a connection is allocated on the environment; the driver
    // manager refuses the allocation otherwise.
    SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return handle;
  }();
  return env;
}

struct Diagnostics {
  std::string state;  // of the first record, empty when there is none
  std::u16string text;
};

// Collects the records that the last call left on `handle`, numbered from 1, until there are no
// more. It has to run before another call on the same handle, which would clear them. Two records
// are joined as "first (SQLSTATE 42000); second (SQLSTATE 01000)".
Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics out;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string message(512, '\0');
    SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                                 static_cast<SQLSMALLINT>(message.size()), &length);
    // `length` is the full length without the terminating zero, so a message of 600 bytes does not
    // fit into 512: the buffer grows to 601 and the same record is read again.
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<size_t>(length) + 1, '\0');
      rc = SQLGetDiagRec(type, handle, record, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                         static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    message.resize(std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size()));
    while (!message.empty() && (message.back() == '\0' || message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    std::string code(reinterpret_cast<const char*>(state));
    if (out.state.empty()) out.state = code;
    if (!out.text.empty()) out.text += u"; ";
    out.text += FromUtf8(message) + u" (SQLSTATE " + FromUtf8(code) + u")";
  }
  return out;
}

// For "08" and "23" the class, the first two characters, is enough: "23000" and "23505" both give
// kIntegrityViolation. An empty state, when the driver left no record, ends as kCommandFailed.
int32_t NumberForState(const std::string& state) {
  if (state.rfind("08", 0) == 0) return dberr::kConnectionFailed;
  if (state.rfind("23", 0) == 0) return dberr::kIntegrityViolation;
  if (state == "HYT00" || state == "HYT01") return dberr::kTimeout;
  return dberr::kCommandFailed;
}

Error MakeError(int32_t number, Diagnostics diagnostics, std::u16string_view fallback) {
  std::u16string text = diagnostics.text.empty() ? std::u16string(fallback) : std::move(diagnostics.text);
  return Error(number, std::move(text), std::u16string(kOdbcSource));
}

// One statement handle, freed with its results.
class Statement {
 public:
  explicit Statement(SQLHDBC dbc) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_))) {
      handle_ = SQL_NULL_HSTMT;
      Diagnostics d = ReadDiagnostics(SQL_HANDLE_DBC, dbc);
      int32_t number = NumberForState(d.state);
      throw MakeError(number, std::move(d), u"cannot allocate an ODBC statement");
    }
  }
  ~Statement() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return handle_; }
  // Forgets the handle without freeing it: the driver manager freed it with its connection.
  void Forget() { handle_ = SQL_NULL_HSTMT; }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// How a column's SQL type shapes its values.
enum class ColumnKind : uint8_t { kText, kInt32, kInt16, kByte, kBit, kInt64, kDouble, kDecimal, kDate };

// A type without a case here, such as a GUID or a binary one, is read as text.
ColumnKind KindOf(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_INTEGER:
      return ColumnKind::kInt32;
    case SQL_SMALLINT:
      return ColumnKind::kInt16;
    case SQL_TINYINT:
      return ColumnKind::kByte;
    case SQL_BIT:
      return ColumnKind::kBit;
    case SQL_BIGINT:
      return ColumnKind::kInt64;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ColumnKind::kDouble;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return ColumnKind::kDecimal;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATETIME:
    case SQL_TIMESTAMP:
      return ColumnKind::kDate;
    default:
      return ColumnKind::kText;
  }
}

// An integer as the narrowest of the types that its column promises, as the embedded provider does.
Variant IntegerValue(int64_t v, ColumnKind kind) {
  // A value outside its column's range falls through to the wider types: -5 from a tinyint becomes
  // an int32_t, and 3000000000 from a bigint becomes a double, which is exact for whole numbers up
  // to 2^53.
  if (kind == ColumnKind::kBit) return Variant(v != 0);
  if (kind == ColumnKind::kInt16 && v >= INT16_MIN && v <= INT16_MAX) return Variant(static_cast<int16_t>(v));
  if (kind == ColumnKind::kByte && v >= 0 && v <= 255) return Variant(static_cast<uint8_t>(v));
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

class OdbcSession;

// Reads the results of one executed statement.
class ResultReader {
 public:
  ResultReader(OdbcSession& session, SQLHSTMT stmt) : session_(session), stmt_(stmt) {}

  // Reads every result of the statement that returned `rc`; gives the rows of the last one with
  // columns, or null.
  std::unique_ptr<BufferedCursor> ReadAll(SQLRETURN rc);

 private:
  struct Column {
    ColumnKind kind;
    SQLSMALLINT scale;
  };

  std::unique_ptr<BufferedCursor> ReadRows(SQLSMALLINT count);
  Variant ReadValue(SQLUSMALLINT index, const Column& column);
  // The text of column `index`, false for NULL.
  bool ReadText(SQLUSMALLINT index, std::string& out);
  void Check(SQLRETURN rc);

  OdbcSession& session_;
  SQLHSTMT stmt_;
};

class OdbcSession final : public Session {
 public:
  OdbcSession(SQLHDBC dbc, std::string connect_text, bool batches, bool sql_server, SqlDialect dialect)
      : dbc_(dbc),
        batches_(batches),
        connect_text_(std::move(connect_text)),
        sql_server_(sql_server),
        dialect_(dialect),
        last_use_(std::chrono::steady_clock::now()) {}
  ~OdbcSession() override {
    Disconnect();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  }

  std::u16string_view Source() const override { return kOdbcSource; }

  std::unique_ptr<Cursor> Run(const std::u16string& sql) override {
    std::vector<ProcedureParameter> none;
    if (dialect_ == SqlDialect::kPostgresql) {
      // The library's T-SQL written for PostgreSQL, one statement at a time.
      std::shared_ptr<const TranslatedBatch> batch = TranslateTsqlCached(sql, nullptr, dialect_);
      size_t done = 0;
      return RunTranslated(*batch, nullptr, done);
    }
    if (batches_) return Execute(sql, none);
    std::unique_ptr<Cursor> rows;
    for (const std::u16string& statement : SplitOdbcBatch(sql)) {
      std::unique_ptr<Cursor> result = Execute(statement, none);
      if (result) rows = std::move(result);
    }
    return rows;
  }

  // PostgreSQL: the batch translated with its '?' markers as they are, each statement prepared once
  // on this connection and its markers bound to the next of `values`. Other engines, a batch whose
  // markers do not match `values`, a marker that is a term of '+' (the translation chooses between
  // '+' and '||' by its terms' literals, which a marker hides), and a statement whose markers the
  // server cannot type (SQLSTATE 42P18 and the like, reported before it runs: the written text is
  // used for it from then on) run nothing here: nullopt.
  std::optional<std::unique_ptr<Cursor>> RunBound(const std::u16string& sql, const std::vector<Variant>& values) override {
    if (dialect_ != SqlDialect::kPostgresql || unbindable_.count(sql) > 0) return std::nullopt;
    std::shared_ptr<const TranslatedBatch> batch = TranslateTsqlCached(sql, nullptr, dialect_);
    if (!batch->translated) return std::nullopt;
    std::vector<std::vector<ProcedureParameter>> parameters(batch->statements.size());
    size_t next = 0;
    for (size_t k = 0; k < batch->statements.size(); ++k) {
      const std::optional<size_t> markers = CountMarkers(batch->statements[k].sql);
      if (!markers || values.size() - next < *markers) return std::nullopt;
      for (size_t m = 0; m < *markers; ++m) parameters[k].push_back(BoundValue(values[next++]));
    }
    if (next != values.size()) return std::nullopt;
    size_t done = 0;
    try {
      return RunTranslated(*batch, &parameters, done);
    } catch (const Error& error) {
      if (done != 0 || broken_ || !UntypedMarker(error)) throw;
      if (unbindable_.size() >= kMaxUnbindable) unbindable_.clear();
      unbindable_.insert(sql);
      return std::nullopt;
    }
  }

  std::unique_ptr<Cursor> Call(const std::u16string& name, std::vector<ProcedureParameter>& parameters) override {
    // The return value's marker comes first in the call escape; the inputs follow in their order.
    std::vector<ProcedureParameter> ordered;
    ordered.reserve(parameters.size());
    const ProcedureParameter* ret = nullptr;
    for (const ProcedureParameter& p : parameters) {
      if (p.direction == kParamReturnValue && ret == nullptr) ret = &p;
    }
    if (ret != nullptr) ordered.push_back(*ret);
    for (const ProcedureParameter& p : parameters) {
      if (p.direction != kParamReturnValue) ordered.push_back(p);
    }
    if (ret != nullptr && dialect_ == SqlDialect::kPostgresql && ReturnsRows(name)) {
      // The driver would put the first row's first column into the return marker and give no rows:
      // such a procedure goes without it and returns 0, as a T-SQL procedure without RETURN does.
      ordered.erase(ordered.begin());
      std::unique_ptr<Cursor> rows = Execute(OdbcCallText(name, ordered), ordered);
      for (ProcedureParameter& p : parameters) {
        if (p.direction == kParamReturnValue) p.value = Variant(int32_t{0});
      }
      return rows;
    }
    std::unique_ptr<Cursor> rows = Execute(OdbcCallText(name, parameters), ordered);
    if (ret != nullptr) {
      for (ProcedureParameter& p : parameters) {
        if (p.direction == kParamReturnValue) p.value = ordered.front().value;
      }
    }
    return rows;
  }

  // PostgreSQL: a writing member's statements are one transaction (autocommit off until
  // EndWriteLock); the server's row locks order writers of the same rows. psqlodbc rolls back only a
  // failing statement (its default rollback level), so what ran before it stays, as on the embedded
  // engine. Other engines: each statement takes effect on its own.
  bool BeginWriteLock() override {
    if (dialect_ != SqlDialect::kPostgresql) return false;
    if (!SQL_SUCCEEDED(SetAutocommit(false))) {
      throw MakeError(dberr::kConnectionFailed, ReadDiagnostics(SQL_HANDLE_DBC, dbc_),
                      u"the ODBC driver could not begin a transaction");
    }
    in_transaction_ = true;
    return true;
  }

  void EndWriteLock() override {
    if (!in_transaction_) return;
    in_transaction_ = false;
    if (broken_) return;  // the server rolled back with the connection
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    if (!SQL_SUCCEEDED(rc)) {
      // A commit on a connection the server has ended: the transaction is gone with it.
      Diagnostics d = ReadDiagnostics(SQL_HANDLE_DBC, dbc_);
      if (ConnectionDead()) {
        broken_ = true;
        throw MakeError(dberr::kConnectionFailed, std::move(d), u"the ODBC driver could not commit");
      }
      Error error = MakeError(dberr::kCommandFailed, std::move(d), u"the ODBC driver could not commit");
      SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      if (!SQL_SUCCEEDED(SetAutocommit(true))) broken_ = true;
      throw error;
    }
    if (!SQL_SUCCEEDED(SetAutocommit(true))) broken_ = true;
  }

  bool WriteLockLost() override { return in_transaction_ && broken_; }

  bool Reset() override {
    used_ = false;
    last_use_ = std::chrono::steady_clock::now();
    if (in_transaction_) {  // a transaction its user left open is not committed by the next one
      in_transaction_ = false;
      if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK)) || !SQL_SUCCEEDED(SetAutocommit(true))) {
        return false;
      }
    }
    if (broken_) return false;
    if (!sql_server_) return true;
    try {
      std::vector<ProcedureParameter> none;
      Execute(u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION", none);  // a transaction the last step left open
    } catch (const Error&) {
      return false;
    }
    return !broken_;
  }

  // Whether the driver knows the connection to be lost.
  bool ConnectionDead() {
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLRETURN rc = SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead != SQL_CD_FALSE;
  }

  bool StillValid() override {
    if (broken_) return false;
    if (ConnectionDead()) return false;
    // psqlodbc learns of a cut connection only when it next uses it: a session that lay idle long
    // enough for the server to have restarted asks the server once before it is handed out.
    if (dialect_ == SqlDialect::kPostgresql && std::chrono::steady_clock::now() - last_use_ > kIdleCheck) {
      try {
        std::vector<ProcedureParameter> none;
        ExecuteText("SELECT 1", none);
        used_ = false;
      } catch (const Error&) {
        return false;
      }
    }
    return !broken_;
  }

  std::unique_ptr<Cursor> Execute(const std::u16string& sql, std::vector<ProcedureParameter>& parameters) {
    return ExecuteText(ToUtf8(sql), parameters);
  }
  // As Execute, the statement in UTF-8.
  std::unique_ptr<Cursor> ExecuteText(const std::string& sql, std::vector<ProcedureParameter>& parameters);

  SqlDialect dialect() const { return dialect_; }

  // PostgreSQL: a result column's name with the spelling of the alias it was written as (the server
  // folds unquoted names to lower case; SQL Server keeps an alias as written).
  std::u16string AliasSpelling(std::u16string name) const {
    if (aliases_ == nullptr) return name;
    const std::string utf8 = ToUtf8(name);
    for (const std::string& alias : *aliases_) {
      if (alias.size() != utf8.size()) continue;
      bool same = true;
      for (size_t k = 0; k < alias.size() && same; ++k) {
        same = (alias[k] >= 'A' && alias[k] <= 'Z' ? alias[k] - 'A' + 'a' : alias[k]) == utf8[k];
      }
      if (same) return FromUtf8(alias);
    }
    return name;
  }

  // PostgreSQL: whether result column `index` of `stmt` is a column declared tinyint. The driver
  // reports the domain as its base type, smallint; it names the column's table and column (from the
  // server's row description), which are looked up in the set of tinyint columns, read from the
  // catalogue once per connection. A computed or renamed column has no table: smallint as reported.
  bool IsTinyintColumn(SQLHSTMT stmt, SQLUSMALLINT index) {
    auto attribute = [&](SQLUSMALLINT field) {
      char buffer[256] = {};
      SQLSMALLINT length = 0;
      if (!SQL_SUCCEEDED(SQLColAttribute(stmt, index, field, buffer, sizeof buffer, &length, nullptr))) return std::string();
      std::string text(buffer);
      for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      return text;
    };
    std::string table = attribute(SQL_DESC_BASE_TABLE_NAME);
    if (table.empty()) return false;
    if (!tinyint_columns_) {
      std::vector<ProcedureParameter> none;
      std::unique_ptr<Cursor> rows = Execute(
          u"SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
          u"WHERE a.atttypid = to_regtype('tinyint') AND NOT a.attisdropped",
          none);
      std::set<std::string> found;
      for (; rows && !rows->AtEnd(); rows->Next()) {
        found.insert(ToUtf8(ToText(rows->Value(0))) + "." + ToUtf8(ToText(rows->Value(1))));
      }
      tinyint_columns_ = std::move(found);
    }
    return tinyint_columns_->count(table + "." + attribute(SQL_DESC_BASE_COLUMN_NAME)) > 0;
  }

  // The error of `stmt`'s last call; a connection failure also retires this session.
  Error StatementError(SQLHSTMT stmt) {
    Diagnostics d = ReadDiagnostics(SQL_HANDLE_STMT, stmt);
    int32_t number = NumberForState(d.state);
    // psqlodbc reports a cut connection under a general state, by its message, or only as the
    // failure of its own step before the statement (its internal SAVEPOINT) on a connection it then
    // reports dead.
    if (d.state.rfind("08", 0) == 0 || d.text.find(u"connection has been lost") != std::u16string::npos ||
        d.text.find(u"server closed the connection") != std::u16string::npos || ConnectionDead()) {
      broken_ = true;
      number = dberr::kConnectionFailed;
    }
    return MakeError(number, std::move(d), u"the ODBC driver reported a failure without a diagnostic");
  }

 private:
  SQLHDBC dbc_;
  bool batches_;
  // PostgreSQL: " RETURNING <identity column> [AS alias]" for an insert whose identity its batch
  // selects: the identity of the row itself (an explicit key included), never another table's last
  // value, as lastval() would give after an insert into a table without one (NULL there, as
  // SCOPE_IDENTITY() is). The column (identity or serial) is asked of the catalogue once per table.
  std::string IdentityReturning(const TranslatedStatement& statement) {
    auto it = identity_columns_.find(statement.identity_of);
    if (it == identity_columns_.end()) {
      std::vector<ProcedureParameter> key(1);
      key[0].value = Variant(FromUtf8(statement.identity_of));
      std::unique_ptr<Cursor> rows = Execute(
          u"SELECT a.attname FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = "
          u"a.attnum WHERE a.attrelid = to_regclass(quote_ident(?)) AND a.attnum > 0 AND NOT a.attisdropped AND "
          u"(a.attidentity <> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%') "
          u"ORDER BY a.attidentity <> '' DESC, a.attnum LIMIT 1",
          key);
      std::string column;
      if (rows && !rows->AtEnd() && !rows->Value(0).IsNull()) column = ToUtf8(ToText(rows->Value(0)));
      it = identity_columns_.emplace(statement.identity_of, column).first;
    }
    std::string out = " RETURNING ";
    if (it->second.empty()) {
      out += "CAST(NULL AS integer)";
    } else {
      out += '"';
      for (char c : it->second) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    if (!statement.identity_alias.empty()) out += " AS " + statement.identity_alias;
    return out;
  }

  // Runs the statements of `batch` in order, statement k with the markers bound to (*bound)[k] when
  // `bound` is given; `done` counts the statements that completed. Rows: as Run.
  std::unique_ptr<Cursor> RunTranslated(const TranslatedBatch& batch, std::vector<std::vector<ProcedureParameter>>* bound,
                                        size_t& done) {
    aliases_ = &batch.aliases;
    struct ClearAliases {
      const std::vector<std::string>*& in_use;
      ~ClearAliases() { in_use = nullptr; }
    } clear_aliases{aliases_};
    const bool first_of_step = !used_;
    std::vector<ProcedureParameter> none;
    std::unique_ptr<Cursor> rows;
    for (size_t i = 0; i < batch.statements.size(); ++i) {
      const TranslatedStatement& statement = batch.statements[i];
      std::vector<ProcedureParameter>& parameters = bound != nullptr ? (*bound)[i] : none;
      std::string returning;
      if (!statement.identity_of.empty()) returning = IdentityReturning(statement);
      const std::string& text = returning.empty() ? statement.sql : (returning = statement.sql + returning);
      std::unique_ptr<Cursor> result;
      try {
        result = ExecuteText(text, parameters);
      } catch (const Error&) {
        // A connection cut while the session lay idle (the server restarted, the backend was
        // ended): the step's first statement, when it only reads, runs again once on a new
        // connection. A write is not repeated: the server may have done it before the cut.
        if (!(broken_ && first_of_step && i == 0 && !in_transaction_ && OnlyReads(text) && Reconnect())) throw;
        result = ExecuteText(text, parameters);
      }
      ++done;
      if (result) rows = std::move(result);
    }
    return rows;
  }

  // The number of '?' markers of `sql` (as written for PostgreSQL) outside its literals, quoted
  // names and comments; nullopt when one of them is a term of '+'.
  static std::optional<size_t> CountMarkers(const std::string& sql) {
    size_t count = 0;
    char previous = 0;  // the last character outside blanks, literals, names and comments
    bool after_marker = false;
    const size_t n = sql.size();
    for (size_t i = 0; i < n;) {
      const char c = sql[i];
      if (c == '\'' || c == '"') {
        size_t at = i + 1;
        for (;;) {
          at = sql.find(c, at);
          if (at == std::string::npos) return std::nullopt;  // unterminated: not read here
          if (at + 1 < n && sql[at + 1] == c) {
            at += 2;
            continue;
          }
          break;
        }
        i = at + 1;
        previous = c;
        after_marker = false;
        continue;
      }
      if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
        size_t at = sql.find('\n', i);
        i = at == std::string::npos ? n : at + 1;
        continue;
      }
      if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
        size_t at = sql.find("*/", i + 2);
        if (at == std::string::npos) return std::nullopt;
        i = at + 2;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      if (c == '?') {
        if (previous == '+') return std::nullopt;
        ++count;
        after_marker = true;
      } else {
        if (c == '+' && after_marker) return std::nullopt;
        after_marker = false;
      }
      previous = c;
      ++i;
    }
    return count;
  }

  // A marker's parameter: a String as varchar (psqlodbc sends it untyped, so that the server types
  // it as it types a quoted literal), a whole number as an integer, Null and Empty as NULL, other
  // values by their own type.
  static ProcedureParameter BoundValue(const Variant& value) {
    ProcedureParameter p;
    const bool text = value.IsNull() || value.IsEmpty() || value.type() == VarType::kString;
    p.type = text ? kParamVarChar : 0;
    p.value = value;
    return p;
  }

  // Whether `error` is the server's refusal to type a marker (raised when the statement is prepared,
  // before it runs), which the same value written in as a literal may not meet.
  static bool UntypedMarker(const Error& error) {
    static constexpr std::u16string_view kStates[] = {u"(SQLSTATE 42P18)", u"(SQLSTATE 42725)", u"(SQLSTATE 42883)",
                                                      u"(SQLSTATE 42804)"};
    for (std::u16string_view state : kStates) {
      if (error.description().find(state) != std::u16string::npos) return true;
    }
    return false;
  }

  // Ends the connection. The driver manager frees the kept statements with it (one call, where
  // freeing each would be a call under its process-wide lock and a message to the server); a
  // driver that refuses to disconnect while statements are allocated has them freed first.
  void Disconnect() {
    if (SQL_SUCCEEDED(SQLDisconnect(dbc_))) {
      prepared_.Clear([](std::unique_ptr<Statement>& statement) { statement->Forget(); });
      if (direct_) direct_->Forget();
      direct_.reset();
      return;
    }
    prepared_.Clear([](std::unique_ptr<Statement>&) {});
    direct_.reset();
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
  }

  // Whether `sql` ran on this connection before (as far as a bounded memory of texts tells): a text
  // is prepared and kept from its second run on; one that runs once goes straight to the server.
  bool SeenBefore(const std::string& sql) {
    const size_t key = std::hash<std::string>()(sql);
    if (seen_.count(key) > 0) return true;
    if (seen_.size() >= kMaxSeen) seen_.clear();
    seen_.insert(key);
    return false;
  }

  // PostgreSQL: whether the function `name` returns a set of rows (asked of the catalogue once).
  bool ReturnsRows(const std::u16string& name) {
    auto it = returns_rows_.find(name);
    if (it != returns_rows_.end()) return it->second;
    std::vector<ProcedureParameter> key(1);
    key[0].value = Variant(name);
    std::unique_ptr<Cursor> rows = Execute(u"SELECT bool_or(proretset) FROM pg_proc WHERE proname = lower(?)", key);
    bool set = rows && !rows->AtEnd() && !rows->Value(0).IsNull() && ToBool(rows->Value(0));
    returns_rows_.emplace(name, set);
    return set;
  }

  // Whether `sql` (as written for the engine) only reads: a SELECT without INTO.
  static bool OnlyReads(const std::string& sql) {
    size_t p = sql.find_first_not_of(" \t\r\n(");
    if (p == std::string::npos || sql.size() - p < 6) return false;
    std::string head = sql.substr(p, 6);
    for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (head != "select") return false;
    std::string lower = sql;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find(" into ") == std::string::npos && lower.find("nextval") == std::string::npos;
  }

  SQLRETURN SetAutocommit(bool on) {
    return SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                             SQL_IS_UINTEGER);
  }

  // Opens the connection afresh after a cut. False when the server cannot be reached.
  bool Reconnect() {
    Disconnect();
    std::string text = connect_text_;
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                    static_cast<SQLSMALLINT>(std::min<size_t>(text.size(), INT16_MAX)), nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) return false;
    broken_ = false;
    return true;
  }

  static constexpr std::chrono::milliseconds kIdleCheck{1000};
  static constexpr size_t kMaxSeen = 4096;
  static constexpr size_t kMaxUnbindable = 256;

  std::string connect_text_;
  bool sql_server_;
  SqlDialect dialect_;
  bool broken_ = false;
  bool used_ = false;  // a statement ran since the session was last handed out
  bool in_transaction_ = false;  // between BeginWriteLock and EndWriteLock
  std::chrono::steady_clock::time_point last_use_;
  std::unordered_map<std::u16string, bool> returns_rows_;
  std::optional<std::set<std::string>> tinyint_columns_;  // "table.column", lower case
  const std::vector<std::string>* aliases_ = nullptr;      // of the batch that Run is running
  std::unordered_map<std::string, std::string> identity_columns_;  // table -> its identity column, or ""
  // PostgreSQL: each statement text that runs again, or has markers, prepared once on this
  // connection (the server keeps its plan), then only executed with its parameters; the least
  // recently used goes first when the cache is full.
  StatementCache<std::unique_ptr<Statement>> prepared_{kOdbcKeptStatements};
  // PostgreSQL: the one handle for texts that run once (SQLExecDirect), kept to save a handle's
  // allocation and its free under the driver manager's lock; `direct_busy_` while its rows are read.
  std::optional<Statement> direct_;
  bool direct_busy_ = false;
  std::unordered_set<size_t> seen_;                // hashes of texts that ran (SeenBefore)
  std::unordered_set<std::u16string> unbindable_;  // batches whose markers the server could not type
};

// SQL_NO_DATA is not a success code either, so a caller that can meet it as a normal end has to
// test for it before calling Check.
void ResultReader::Check(SQLRETURN rc) {
  if (!SQL_SUCCEEDED(rc)) throw session_.StatementError(stmt_);
}

std::unique_ptr<BufferedCursor> ResultReader::ReadAll(SQLRETURN rc) {
  std::unique_ptr<BufferedCursor> rows;
  for (;;) {
    // In ODBC 3 an UPDATE or DELETE that touches no row returns SQL_NO_DATA from its execution.
    // That is no failure, and more results may follow it.
    if (rc != SQL_NO_DATA) {
      Check(rc);
      SQLSMALLINT columns = 0;
      Check(SQLNumResultCols(stmt_, &columns));
      if (columns > 0) rows = ReadRows(columns);
    }
    // An error in a later statement of a batch comes out of this call and is raised by the Check
    // at the top of the loop. Stopping after the first result would leave it unseen.
    rc = SQLMoreResults(stmt_);
    if (rc == SQL_NO_DATA) break;
  }
  return rows;
}

std::unique_ptr<BufferedCursor> ResultReader::ReadRows(SQLSMALLINT count) {
  std::vector<std::u16string> names;
  std::vector<Column> columns;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    std::string name(256, '\0');
    SQLSMALLINT length = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(stmt_, i, reinterpret_cast<SQLCHAR*>(name.data()),
                                  static_cast<SQLSMALLINT>(name.size()), &length, &type, &size, &scale, &nullable);
    Check(rc);
    if (length >= static_cast<SQLSMALLINT>(name.size())) {
      name.assign(static_cast<size_t>(length) + 1, '\0');
      Check(SQLDescribeCol(stmt_, i, reinterpret_cast<SQLCHAR*>(name.data()), static_cast<SQLSMALLINT>(name.size()),
                           &length, &type, &size, &scale, &nullable));
    }
    name.resize(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)));
    names.push_back(session_.dialect() == SqlDialect::kPostgresql ? session_.AliasSpelling(FromUtf8(name))
                                                                  : FromUtf8(name));
    ColumnKind kind = KindOf(type);
    if (kind == ColumnKind::kInt16 && session_.dialect() == SqlDialect::kPostgresql && session_.IsTinyintColumn(stmt_, i)) {
      kind = ColumnKind::kByte;
    }
    columns.push_back(Column{kind, scale});
  }
  auto rows = std::make_unique<BufferedCursor>(std::move(names));
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) break;
    Check(rc);
    std::vector<Variant> row;
    row.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) row.push_back(ReadValue(static_cast<SQLUSMALLINT>(i + 1), columns[i]));
    rows->AddRow(std::move(row));
  }
  return rows;
}

bool ResultReader::ReadText(SQLUSMALLINT index, std::string& out) {
  out.clear();
  char buffer[4096];
  for (;;) {
    SQLLEN indicator = 0;
    // Each call continues where the last one stopped, and the indicator gives what was left before
    // it. A value of 5000 bytes arrives as 4095 bytes with indicator 5000, then as 905 bytes with
    // indicator 905.
    SQLRETURN rc = SQLGetData(stmt_, index, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;  // the last piece was read by the call before
    Check(rc);
    // SQL_NULL_DATA is a negative number, so it has to be ruled out before the indicator is used
    // as a length.
    if (indicator == SQL_NULL_DATA) return false;
    if (rc == SQL_SUCCESS || (indicator != SQL_NO_TOTAL && indicator < static_cast<SQLLEN>(sizeof buffer))) {
      out.append(buffer, static_cast<size_t>(indicator));
      return true;
    }
    out.append(buffer, sizeof buffer - 1);  // a full piece, without its terminating zero
  }
}

Variant ResultReader::ReadValue(SQLUSMALLINT index, const Column& column) {
  SQLLEN indicator = 0;
  switch (column.kind) {
    case ColumnKind::kInt32:
    case ColumnKind::kInt16:
    case ColumnKind::kByte:
    case ColumnKind::kBit:
    case ColumnKind::kInt64: {
      SQLBIGINT value = 0;
      // Whatever the column's width, the driver converts to 64 bits, and IntegerValue then chooses
      // the type.
      Check(SQLGetData(stmt_, index, SQL_C_SBIGINT, &value, sizeof value, &indicator));
      if (indicator == SQL_NULL_DATA) return Variant::Null();
      return IntegerValue(value, column.kind);
    }
    case ColumnKind::kDouble: {
      double value = 0;
      Check(SQLGetData(stmt_, index, SQL_C_DOUBLE, &value, sizeof value, &indicator));
      if (indicator == SQL_NULL_DATA) return Variant::Null();
      return Variant(value);
    }
    case ColumnKind::kDecimal: {
      std::string text;
      if (!ReadText(index, text)) return Variant::Null();
      double value = 0;
      // from_chars ignores the locale and has to use up the whole text; a number with a decimal
      // comma therefore stays text. "12.00" becomes the int32_t 12 and "12.50" the double 12.5.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size()) return Variant(FromUtf8(text));
      if (std::floor(value) == value && value >= INT32_MIN && value <= INT32_MAX) {
        return Variant(static_cast<int32_t>(value));  // SCOPE_IDENTITY() is numeric(38, 0)
      }
      return Variant(value);
    }
    case ColumnKind::kDate: {
      std::string text;
      if (!ReadText(index, text)) return Variant::Null();
      Date date;
      if (ParseIsoDateTime(text, date)) return Variant(date);  // the ODBC text form of timestamps
      return Variant(FromUtf8(text));
    }
    case ColumnKind::kText:
      break;
  }
  std::string text;
  if (!ReadText(index, text)) return Variant::Null();
  return Variant(FromUtf8(text));
}

// The buffer of one bound parameter; it must stay in place until the statement's results are read.
struct BoundParameter {
  SQLINTEGER integer = 0;
  double number = 0;
  unsigned char bit = 0;
  std::string text;
  // SQL_NULL_DATA for NULL; for text, otherwise its length in bytes. For an input of fixed size it
  // matters only when it marks NULL.
  SQLLEN indicator = 0;
};

// Binds `p` as the input marker `position` of `stmt`, its value held in `b`.
SQLRETURN BindInput(SQLHSTMT stmt, SQLUSMALLINT position, const ProcedureParameter& p, BoundParameter& b) {
  const Variant& v = p.value;
  // Empty and missing values are sent as NULL too.
  const bool null = v.IsNull() || v.IsEmpty() || v.IsMissing();
  auto bind_integer = [&] {
    if (null) b.indicator = SQL_NULL_DATA;
    return SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.integer, 0,
                            &b.indicator);
  };
  auto bind_bit = [&] {
    if (null) b.indicator = SQL_NULL_DATA;
    return SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit, 0, &b.indicator);
  };
  auto bind_text = [&](SQLSMALLINT sql_type, SQLULEN column_size) {
    b.indicator = null ? SQL_NULL_DATA : static_cast<SQLLEN>(b.text.size());
    // An empty text still declares a column size of 1, since drivers may reject a size of 0.
    return SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_CHAR, sql_type, std::max<SQLULEN>(column_size, 1), 0,
                            b.text.data(), static_cast<SQLLEN>(b.text.size()), &b.indicator);
  };
  auto bind_varchar = [&] {
    std::u16string text = null ? std::u16string() : ToText(v);
    // The limit counts UTF-16 units and is applied before the conversion to UTF-8; zero or less
    // sets no limit. With a size of 3, "Größe" is cut to "Grö", which is 4 bytes in b.text.
    if (p.size > 0 && text.size() > static_cast<size_t>(p.size)) text.resize(static_cast<size_t>(p.size));
    b.text = ToUtf8(text);
    // The declared size is the parameter's own, or the text's length when it has none: "abc"
    // declares 50 with a size of 50, and 3 with a size of 0. It is this declared size, not the
    // bytes sent, that decides between varchar and long text.
    size_t column_size = std::max(static_cast<size_t>(std::max(p.size, 0)), text.size());
    return bind_text(column_size > kMaxVarCharParameter ? SQL_LONGVARCHAR : SQL_VARCHAR, column_size);
  };
  try {
    switch (p.type) {
      case kParamInteger:
        if (!null) b.integer = ToInt32(v);
        return bind_integer();
      case kParamBoolean:
        if (!null) b.bit = ToBool(v) ? 1 : 0;
        return bind_bit();
      case kParamVarChar:
        return bind_varchar();
      default:
        break;
    }
    // Any other parameter type goes by the value's own type.
    switch (v.type()) {
      case VarType::kBoolean:
        b.bit = v.boolean() ? 1 : 0;
        return bind_bit();
      case VarType::kByte:
      case VarType::kInteger:
      case VarType::kLong:
        b.integer = ToInt32(v);
        return bind_integer();
      case VarType::kDouble:
        b.number = v.double_value();
        return SQLBindParameter(stmt, position, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.number, 0,
                                &b.indicator);
      case VarType::kDate:
        b.text = FormatIsoTimestamp(v.date());
        // 19 is the length of "yyyy-mm-dd hh:mm:ss", the form FormatIsoTimestamp writes.
        return bind_text(SQL_TYPE_TIMESTAMP, 19);
      default:
        return bind_varchar();
    }
  } catch (const Error&) {
    // Whatever number the conversion raised, the caller gets 3421 with the name of the parameter.
    RaiseData(dberr::kWrongType, p.name);
  }
}

std::unique_ptr<Cursor> OdbcSession::ExecuteText(const std::string& sql, std::vector<ProcedureParameter>& parameters) {
  used_ = true;
  std::optional<Statement> own;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  enum class Use { kOwn, kPrepared, kDirect } use = Use::kOwn;
  if (dialect_ == SqlDialect::kPostgresql) {
    std::unique_ptr<Statement>* kept = prepared_.Find(sql);
    if (kept == nullptr && (!parameters.empty() || SeenBefore(sql))) {
      auto made = std::make_unique<Statement>(dbc_);
      std::string text = sql;
      if (!SQL_SUCCEEDED(SQLPrepare(made->get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                    static_cast<SQLINTEGER>(text.size())))) {
        throw StatementError(made->get());
      }
      kept = &prepared_.Insert(sql, std::move(made));
    }
    if (kept != nullptr) {
      stmt = (*kept)->get();
      use = Use::kPrepared;
    } else if (!direct_busy_) {  // busy: a look-up made while its rows are read (IsTinyintColumn)
      if (!direct_) direct_.emplace(dbc_);
      stmt = direct_->get();
      direct_busy_ = true;
      use = Use::kDirect;
    }
  }
  if (use == Use::kOwn) stmt = own.emplace(dbc_).get();
  // A kept statement is closed and unbound after each use; a prepared one that failed is not kept.
  struct Release {
    OdbcSession& session;
    const std::string& sql;
    SQLHSTMT stmt;
    Use use;
    bool failed = true;
    ~Release() {
      if (use == Use::kOwn) return;
      SQLFreeStmt(stmt, SQL_CLOSE);
      SQLFreeStmt(stmt, SQL_RESET_PARAMS);
      if (use == Use::kDirect) session.direct_busy_ = false;
      if (use == Use::kPrepared && failed) session.prepared_.Erase(sql);
    }
  } release{*this, sql, stmt, use};
  std::vector<BoundParameter> bound(parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    const ProcedureParameter& p = parameters[i];
    const auto position = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc;
    if (p.direction == kParamReturnValue) {
      rc = SQLBindParameter(stmt, position, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &bound[i].integer, 0,
                            &bound[i].indicator);
    } else {
      rc = BindInput(stmt, position, p, bound[i]);
    }
    if (!SQL_SUCCEEDED(rc)) throw StatementError(stmt);
  }
  std::string text = sql;
  SQLRETURN rc = use == Use::kPrepared ? SQLExecute(stmt)
                         : SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()),
                                         static_cast<SQLINTEGER>(text.size()));
  if (rc == SQL_NEED_DATA) {
    throw Error(dberr::kCommandFailed, u"the ODBC driver asked for data at execution", std::u16string(kOdbcSource));
  }
  ResultReader reader(*this, stmt);
  std::unique_ptr<Cursor> rows = reader.ReadAll(rc);
  // Output values are complete once every result has been read.
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].direction != kParamReturnValue) continue;
    parameters[i].value = bound[i].indicator == SQL_NULL_DATA ? Variant::Null() : Variant(bound[i].integer);
  }
  release.failed = false;
  return rows;
}

// The string handed to the driver: the caller's, with the client character set this provider speaks
// and, for PostgreSQL's driver (psqlodbc), booleans as SQL_BIT (its default gives the texts "1"/"0").
std::string DriverConnectionText(const ConnectionString& connection_string) {
  std::u16string text = connection_string.text();
  auto add = [&text](std::u16string_view pair) {
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
    if (!text.empty() && text.back() != u';') text += u';';
    text += pair;
  };
  if (!connection_string.Get(u"ClientCharset")) add(u"ClientCharset=UTF-8");
  std::u16string driver = connection_string.Get(u"Driver").value_or(u"");
  for (char16_t& c : driver) c = AsciiLower(c);
  if (driver.find(u"postgresql") != std::u16string::npos && !connection_string.Get(u"BoolsAsChar")) {
    add(u"BoolsAsChar=0");
  }
  return ToUtf8(text);
}

std::string InfoText(SQLHDBC dbc, SQLUSMALLINT info) {
  char buffer[256] = {};
  SQLSMALLINT length = 0;
  // A driver that does not answer gives an empty text, so its database is not taken for SQL
  // Server.
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc, info, buffer, sizeof buffer, &length))) return {};
  return std::string(buffer);
}

}  // namespace

std::unique_ptr<Session> OpenOdbcSession(const ConnectionString& connection_string) {
  SQLHENV env = Environment();
  if (env == SQL_NULL_HENV) {
    throw Error(dberr::kConnectionFailed, u"the ODBC driver manager could not make an environment",
                std::u16string(kOdbcSource));
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    throw MakeError(dberr::kConnectionFailed, ReadDiagnostics(SQL_HANDLE_ENV, env),
                    u"the ODBC driver manager could not make a connection");
  }
  if (auto timeout = connection_string.Get(u"Connect Timeout")) {
    double seconds;
    if (!ParseNumber(*timeout, seconds) || seconds < 0 || seconds > 86400) {
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      RaiseData(dberr::kInvalidArgument, u"Connect Timeout");
    }
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(seconds)), 0);
  }
  std::string text = DriverConnectionText(connection_string);
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                  static_cast<SQLSMALLINT>(std::min<size_t>(text.size(), INT16_MAX)), nullptr, 0,
                                  nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    Error error =
        MakeError(dberr::kConnectionFailed, ReadDiagnostics(SQL_HANDLE_DBC, dbc), u"the ODBC driver could not connect");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw error;
  }
  SQLUINTEGER batch_support = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_BATCH_SUPPORT, &batch_support, sizeof batch_support, nullptr))) {
    batch_support = 0;
  }
  const std::string dbms = InfoText(dbc, SQL_DBMS_NAME);
  bool sql_server = dbms.find("SQL Server") != std::string::npos;
  return std::make_unique<OdbcSession>(dbc, std::move(text), batch_support != 0, sql_server, DialectForDbmsName(dbms));
}

std::unique_ptr<Cursor> RunOdbcStatement(Session& session, const std::u16string& sql,
                                         std::vector<ProcedureParameter>& parameters) {
  // OdbcSession is local to this source, so code elsewhere reaches its Execute through this
  // function; a session of another kind is refused with 3001.
  auto* odbc = dynamic_cast<OdbcSession*>(&session);
  if (odbc == nullptr) RaiseData(dberr::kInvalidArgument, u"not an ODBC session");
  return odbc->Execute(sql, parameters);
}

std::u16string OdbcCallText(const std::u16string& name, const std::vector<ProcedureParameter>& parameters) {
  bool has_return = false;
  size_t inputs = 0;
  for (const ProcedureParameter& p : parameters) {
    if (p.direction == kParamReturnValue) {
      has_return = true;
    } else {
      ++inputs;
    }
  }
  // Without inputs the parentheses are left out: "{call P}" for no parameters, "{? = call P}" for
  // a return value alone, "{call P(?, ?)}" for two inputs. The markers have to match the order in
  // which Call binds.
  std::u16string text = has_return ? u"{? = call " : u"{call ";
  text += name;
  if (inputs > 0) {
    text += u'(';
    for (size_t i = 0; i < inputs; ++i) text += i == 0 ? u"?" : u", ?";
    text += u')';
  }
  text += u'}';
  return text;
}

// Cuts the batch at each ';' that stands outside quotes, brackets and comments, copying the rest
// unchanged. "SELECT ';'; -- end" gives the one statement "SELECT ';'": the quoted ';' does not
// cut, and the piece after the second one holds only a blank and a comment, so it is dropped.
std::vector<std::u16string> SplitOdbcBatch(const std::u16string& batch) {
  std::vector<std::u16string> statements;
  std::u16string current;
  bool substance = false;  // the piece holds more than blanks and comments
  auto flush = [&] {
    if (substance) statements.push_back(current);
    current.clear();
    substance = false;
  };
  const size_t n = batch.size();
  size_t i = 0;
  while (i < n) {
    char16_t c = batch[i];
    if (c == u';') {
      flush();
      ++i;
      continue;
    }
    size_t end = i + 1;
    if (c == u'\'' || c == u'"' || c == u'[') {
      char16_t close = c == u'[' ? u']' : c;
      end = i + 1;
      for (;;) {
        // In 'it''s' the search stops at the second quote, finds a third right behind it and goes
        // on to the last. A quote that is not closed runs to the end of the batch.
        size_t at = batch.find(close, end);
        if (at == std::u16string::npos) {
          end = n;
          break;
        }
        end = at + 1;
        if (end < n && batch[end] == close) {  // a doubled closer stays inside
          ++end;
          continue;
        }
        break;
      }
      substance = true;
    } else if (c == u'-' && i + 1 < n && batch[i + 1] == u'-') {
      // A comment is taken whole, so a ';' or a quote inside it has no effect. It stays in the
      // text of its piece but does not set `substance`.
      size_t at = batch.find(u'\n', i);
      end = at == std::u16string::npos ? n : at + 1;
    } else if (c == u'/' && i + 1 < n && batch[i + 1] == u'*') {
      size_t at = batch.find(u"*/", i + 2);
      end = at == std::u16string::npos ? n : at + 2;
    } else if (!(c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')) {
      substance = true;
    }
    current.append(batch, i, end - i);
    i = end;
  }
  // The last statement may end without a ';'.
  flush();
  return statements;
}

}  // namespace tarnbeck::data
