// The provider interface behind Connection, Recordset and Command: a Session is one physical
// connection of one engine, a Cursor the rows of one result. The library never sees these; the
// ADO-like classes (connection.h, recordset.h, command.h) are its only view.
//
// Thread rules: a Session is used by one thread at a time (the pool hands it from thread to thread
// between uses); a Cursor belongs to the Session that made it and keeps it alive.
#ifndef TARNBECK_DATA_PROVIDER_H_
#define TARNBECK_DATA_PROVIDER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnbeck/variant.h"

namespace tarnbeck::data {

// Parameter types and directions of a command (the platform's codes).
inline constexpr int32_t kParamInteger = 3;
inline constexpr int32_t kParamBoolean = 11;
inline constexpr int32_t kParamVarChar = 200;
inline constexpr int32_t kParamInput = 1;
inline constexpr int32_t kParamReturnValue = 4;

// One parameter of a stored-procedure call. A return-value parameter receives the procedure's
// return value in `value`.
struct ProcedureParameter {
  std::u16string name;
  int32_t type = kParamVarChar;
  int32_t direction = kParamInput;
  int32_t size = 0;
  Variant value;
};

// Forward-only rows. A new cursor stands on its first row (or at its end).
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual bool AtEnd() const = 0;
  // REQUIRES: !AtEnd(). Errors: the engine's failure to produce the next row.
  virtual void Next() = 0;
  virtual int ColumnCount() const = 0;
  virtual const std::u16string& ColumnName(int index) const = 0;
  // The value of column `index` of the current row. REQUIRES: !AtEnd(), 0 <= index < ColumnCount().
  virtual Variant Value(int index) const = 0;
};

// Rows held in memory: the result of a procedure, of a non-final statement of a batch, of the ODBC
// provider and of a client-side (static) recordset.
class BufferedCursor final : public Cursor {
 public:
  explicit BufferedCursor(std::vector<std::u16string> names) : names_(std::move(names)) {}
  void AddRow(std::vector<Variant> row) { rows_.push_back(std::move(row)); }
  // Reads every remaining row of `source`.
  static std::unique_ptr<BufferedCursor> Drain(Cursor& source);
  size_t RowCount() const { return rows_.size(); }

  bool AtEnd() const override { return position_ >= rows_.size(); }
  void Next() override { ++position_; }
  int ColumnCount() const override { return static_cast<int>(names_.size()); }
  const std::u16string& ColumnName(int index) const override { return names_[index]; }
  Variant Value(int index) const override { return rows_[position_][index]; }

 private:
  std::vector<std::u16string> names_;
  std::vector<std::vector<Variant>> rows_;
  size_t position_ = 0;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  virtual ~Session() = default;
  // The source named by this provider's errors.
  virtual std::u16string_view Source() const = 0;
  // Runs every statement of the batch `sql`, in order. Returns the rows of the last statement that
  // produced rows, or null when none did. A failing statement raises its error; statements before it
  // keep their effect.
  virtual std::unique_ptr<Cursor> Run(const std::u16string& sql) = 0;
  // Runs the batch `sql` as Run does, each '?' marker outside its literals, names and comments bound
  // in order to the next of `values` (a String as a text, a whole number as an integer, Null or
  // Empty as NULL), the statement prepared once per connection: the same rows and effects as Run of
  // the text with the values written in as literals. nullopt, having run nothing, when this session
  // does not run `sql` so (the caller then runs the text with its values written in). Errors: Run's.
  virtual std::optional<std::unique_ptr<Cursor>> RunBound(const std::u16string& /*sql*/,
                                                          const std::vector<Variant>& /*values*/) {
    return std::nullopt;
  }
  // Runs the stored procedure `name`; input parameters bind by position, return-value parameters
  // receive its return value. Returns its rows, or null.
  virtual std::unique_ptr<Cursor> Call(const std::u16string& name, std::vector<ProcedureParameter>& parameters) = 0;
  // Before the session goes back to the pool: ends whatever the last user left open. False when the
  // session cannot be reused.
  virtual bool Reset() = 0;
  // On checkout from the pool: whether the session still reaches the database its string names.
  virtual bool StillValid() = 0;
  // The write lock of a writing member (write_lock.h): takes the engine's write lock for the
  // statements that follow, waiting for another writer up to the busy timeout. False when the engine
  // has no such lock to take (each statement then takes effect on its own). Errors: the engine's
  // failure (locked past the busy timeout), before anything is written.
  virtual bool BeginWriteLock() { return false; }
  // Commits what ran since BeginWriteLock and releases the lock; when the transaction was lost
  // (WriteLockLost), only ends the lock. Errors: a failing commit (what ran since is then rolled back).
  virtual void EndWriteLock() {}
  // Between BeginWriteLock and EndWriteLock: whether the engine has ended the transaction itself,
  // rolling back everything since BeginWriteLock (its answer to a failed file call or a full disk).
  virtual bool WriteLockLost() { return false; }
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_PROVIDER_H_
