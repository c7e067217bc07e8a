// Recordset: the rows of a statement or of a stored procedure, as the platform's recordset: Open,
// EOF, Fields by 0-based position or by name, MoveNext, Close. The default is forward-only and
// read-only; with CursorLocation 3 (client side) the rows are read into memory at Open and
// RecordCount gives their number.
//
// Thread rules: one thread at a time. The recordset keeps the session it reads from alive.
#ifndef TARNBECK_DATA_RECORDSET_H_
#define TARNBECK_DATA_RECORDSET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/connection.h"
#include "data/provider.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::data {

class Command;
class Recordset;

inline constexpr int32_t kUseServer = 2;
inline constexpr int32_t kUseClient = 3;

// One column of the current row.
class Field {
 public:
  const std::u16string& Name() const;
  // Null for SQL NULL; integers as Long (Integer for smallint, Byte for tinyint), doubles, texts,
  // dates, booleans for bit columns. Errors: 3021 when there is no current row.
  Variant Value() const;

 private:
  friend class Fields;
  Field(const Recordset* recordset, int index) : recordset_(recordset), index_(index) {}
  const Recordset* recordset_;
  int index_;
};

// The columns of a recordset.
class Fields {
 public:
  int32_t Count() const;
  // Errors: 3265 for a position out of range or a name no column has (names compare without regard
  // to ASCII case); 3704 when the recordset is closed.
  Field Item(int32_t index) const;
  Field Item(std::u16string_view name) const;

 private:
  friend class Recordset;
  explicit Fields(const Recordset* recordset) : recordset_(recordset) {}
  const Recordset* recordset_;
};

class Recordset {
 public:
  Recordset() = default;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // 2 (server, the default) or 3 (client: rows read at Open, RecordCount known).
  void SetCursorLocation(int32_t location) { cursor_location_ = location; }
  int32_t CursorLocation() const { return cursor_location_; }

  // Runs `sql` on `connection`. Cursor type, lock type and options are accepted as the platform
  // takes them (-1 defaults; 3, 1, 1 for the static read-only text cursor); the rows are read-only
  // either way. A batch that yields no rows leaves the recordset closed, as an action statement does.
  // Errors: 3705 when open; 3704 when the connection is closed; the statement's failure.
  void Open(const std::u16string& sql, Connection& connection, int32_t cursor_type = -1, int32_t lock_type = -1,
            int32_t options = -1);
  // Runs the command (a stored procedure or a text) and reads its rows.
  void Open(Command& command);
  void Close();
  bool IsOpen() const { return open_; }

  // True when there is no current row. Errors: 3704 when closed.
  bool Eof() const;
  // Errors: 3021 at the end; 3704 when closed; the engine's failure to read on.
  void MoveNext();
  // The number of rows of a client-side recordset; -1 for a forward-only one. Errors: 3704 when closed.
  int32_t RecordCount() const;

  Fields fields() const { return Fields(this); }
  // Shorthands for fields().Item(...).Value().
  Variant Value(int32_t index) const { return fields().Item(index).Value(); }
  Variant Value(std::u16string_view name) const { return fields().Item(name).Value(); }

 private:
  friend class Field;
  friend class Fields;
  void Adopt(std::unique_ptr<Cursor> cursor, SessionLease session);
  const Cursor& OpenCursor() const;

  int32_t cursor_location_ = kUseServer;
  bool open_ = false;
  int32_t record_count_ = -1;
  SessionLease session_;  // declared before cursor_: the cursor is destroyed first
  std::unique_ptr<Cursor> cursor_;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_RECORDSET_H_
