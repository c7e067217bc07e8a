// Connection: the library's handle on a database, as the platform's data-access connection: Open
// with a connection string, Execute, Close. The provider is chosen by the string:
//   Provider=SQLite;Data Source=PATH[;Busy Timeout=MS][;Pooling=False]   the embedded engine; the file
//                                                     must exist (a missing file fails, as an
//                                                     unreachable server does)
//   any string with Driver= or DSN=                   ODBC through unixODBC (SQL Server via FreeTDS)
// The physical connection comes from the pool (pool.h) and goes back on Close.
//
// Thread rules: one thread at a time. Ownership: recordsets and commands opened on a connection refer
// to it; the connection must outlive them (a recordset keeps its rows readable after Close).
#ifndef TARNBECK_DATA_CONNECTION_H_
#define TARNBECK_DATA_CONNECTION_H_

#include <cstdint>
#include <string>

#include "data/pool.h"

namespace tarnbeck::data {

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Close(); }

  // Opens on `connection_string`; user, password and options are accepted for the platform's
  // signature and ignored (the string carries the login). Errors: 3705 when already open; the
  // errors of AcquireSession.
  void Open(const std::u16string& connection_string, const std::u16string& user_id = {},
            const std::u16string& password = {}, int32_t options = -1);
  // Returns the physical connection to the pool. Closing a closed connection does nothing.
  void Close();
  bool IsOpen() const { return session_ != nullptr; }

  // Runs the batch `sql`, discarding any rows. Errors: 3704 when closed; the statement's failure.
  void Execute(const std::u16string& sql);

  // The open session. Errors: 3704 when closed.
  const SessionLease& session() const;

 private:
  SessionLease session_;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_CONNECTION_H_
