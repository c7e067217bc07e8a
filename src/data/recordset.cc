/*
 * Runs a statement or command and exposes its rows one at a time, with fields found by index or
 * name. Both ways of opening end in Adopt, which either copies the rows into memory or keeps the
 * live cursor together with its session. Reads then go through OpenCursor, which raises an error
 * while the recordset is closed.
 */
#include "data/recordset.h"

#include <limits>

#include "data/command.h"
#include "data/data_errors.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

std::unique_ptr<BufferedCursor> BufferedCursor::Drain(Cursor& source) {
  std::vector<std::u16string> names;
  names.reserve(source.ColumnCount());
  for (int i = 0; i < source.ColumnCount(); ++i) names.push_back(source.ColumnName(i));
  auto result = std::make_unique<BufferedCursor>(std::move(names));
  while (!source.AtEnd()) {
    std::vector<Variant> row;
    row.reserve(source.ColumnCount());
    for (int i = 0; i < source.ColumnCount(); ++i) row.push_back(source.Value(i));
    result->AddRow(std::move(row));
    source.Next();
  }
  return result;
}

const std::u16string& Field::Name() const { return recordset_->OpenCursor().ColumnName(index_); }

// Reads the row current at the time of the call, so a Field kept across MoveNext gives the new
// row's value.
Variant Field::Value() const {
  const Cursor& cursor = recordset_->OpenCursor();
  if (cursor.AtEnd()) RaiseData(dberr::kNoCurrentRecord);
  return cursor.Value(index_);
}

int32_t Fields::Count() const { return recordset_->OpenCursor().ColumnCount(); }

Field Fields::Item(int32_t index) const {
  const Cursor& cursor = recordset_->OpenCursor();
  if (index < 0 || index >= cursor.ColumnCount()) RaiseData(dberr::kItemNotFound);
  return Field(recordset_, index);
}

// When two columns share a name, the lowest index wins; only ASCII letters match regardless of
// case.
Field Fields::Item(std::u16string_view name) const {
  const Cursor& cursor = recordset_->OpenCursor();
  for (int i = 0; i < cursor.ColumnCount(); ++i) {
    if (EqualsIgnoreAsciiCase(cursor.ColumnName(i), name)) return Field(recordset_, i);
  }
  RaiseData(dberr::kItemNotFound, name);
}

void Recordset::Open(const std::u16string& sql, Connection& connection, int32_t /*cursor_type*/,
                     int32_t /*lock_type*/, int32_t /*options*/) {
  // Checked before the statement runs, so a refused Open has no effect on the database.
  if (open_) RaiseData(dberr::kObjectOpen);
  SessionLease session = connection.session();
  std::unique_ptr<Cursor> cursor = session->Run(sql);
  Adopt(std::move(cursor), std::move(session));
}

void Recordset::Open(Command& command) {
  if (open_) RaiseData(dberr::kObjectOpen);
  SessionLease session;
  std::unique_ptr<Cursor> cursor = command.Run(session);
  Adopt(std::move(cursor), std::move(session));
}

void Recordset::Adopt(std::unique_ptr<Cursor> cursor, SessionLease session) {
  if (!cursor) return;  // an action statement: the recordset stays closed
  if (cursor_location_ == kUseClient) {
    auto buffered = BufferedCursor::Drain(*cursor);
    // A cursor keeps its session alive, so it must go too before the lease can end.
    cursor.reset();
    session.reset();  // the rows are all here: the connection is free again
    size_t rows = buffered->RowCount();
    // Clamped, not wrapped: 3,000,000,000 rows would report 2,147,483,647.
    record_count_ = rows > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                        ? std::numeric_limits<int32_t>::max()
                        : static_cast<int32_t>(rows);
    cursor_ = std::move(buffered);
  } else {
    // The rows are not read ahead, so their number is unknown.
    record_count_ = -1;
    session_ = std::move(session);
    cursor_ = std::move(cursor);
  }
  open_ = true;
}

void Recordset::Close() {
  cursor_.reset();
  session_.reset();
  open_ = false;
  record_count_ = -1;
}

const Cursor& Recordset::OpenCursor() const {
  if (!open_) RaiseData(dberr::kObjectClosed);
  return *cursor_;
}

bool Recordset::Eof() const { return OpenCursor().AtEnd(); }

void Recordset::MoveNext() {
  // Moving off the last row is allowed and makes Eof true; the next call raises.
  if (OpenCursor().AtEnd()) RaiseData(dberr::kNoCurrentRecord);
  cursor_->Next();
}

int32_t Recordset::RecordCount() const {
  // Called only for its error on a closed recordset.
  OpenCursor();
  return record_count_;
}

}  // namespace tarnbeck::data
