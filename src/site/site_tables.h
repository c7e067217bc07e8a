// SiteTables: the site's own tables on a PostgreSQL server (db/postgresql/site.sql), which every
// `serve` process on the database shares: sessions, the anonymous tokens' key, failed sign-ins and
// spent submission ids (sessions.h, login_throttle.h, submission.h). On an embedded database the site
// keeps that state in its process (and the submission ids in its own SQLite table) instead.
//
// Statements are PostgreSQL's own, sent through the library's ODBC provider on a pooled connection of
// the site's connection string, with every value bound to a `?` marker (never written into the text).
// Each is its own transaction, unless the calling thread holds the write lock (data/write_lock.h):
// it then runs inside the lock's transaction, with the member's statements.
//
// Thread rules: any thread; a SiteTables is immutable and shared.
#ifndef TARNBECK_SITE_SITE_TABLES_H_
#define TARNBECK_SITE_SITE_TABLES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnbeck/variant.h"

namespace tarnbeck::site {

class SiteTables {
 public:
  using Values = std::vector<Variant>;

  // The tables of the database `connection_string` names when it is a server's (an ODBC string);
  // null for an embedded database. The first call for a string checks that the server is
  // PostgreSQL and makes any of the site's tables that are missing (the embedded site.sql, in one
  // transaction); later calls answer from memory. Errors: std::runtime_error with the server's
  // message when it cannot be reached, is not PostgreSQL, or the tables cannot be made.
  static std::shared_ptr<const SiteTables> ForServer(const std::u16string& connection_string);
  // ForServer of the calling thread's connection string (a request's context).
  static std::shared_ptr<const SiteTables> ForThread();

  explicit SiteTables(std::u16string connection_string) : connection_string_(std::move(connection_string)) {}

  // The rows of `sql`, its markers bound in order to `values`: a String as a text, a Long or Integer
  // as an integer, Null as NULL. Errors: the data layer's (a failing statement, a lost connection).
  std::vector<Values> Run(std::string_view sql, const Values& values = {}) const;

 private:
  std::u16string connection_string_;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_SITE_TABLES_H_
