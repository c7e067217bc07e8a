// The cache of the site's wording and settings: the answers of GetWebText's and GetWebConfig's reads
// of web_text and web_config, per database (connection string), keyed by the statement's text.
//
// Exact: an answer is given from the cache only while the database cannot have changed since it was
// read. Any commit of this process (counted by the commit hooks of data_version.h) empties the cache
// before the next answer; a commit of another process, or of a connection of this process that its
// own count might have missed, is found by one look at PRAGMA data_version (with the looking
// connection's own commits) at the first answer of each member call, and empties it too. Within one
// member call the answers are therefore those of the database as it was at some moment of the call,
// as reads without a transaction give them; a commit of the calling thread is seen at once. A member
// call is the span of a MemberCallScope (every late-bound call holds one; so does each typed entry
// point of the form builders, so that a C++ caller's typed call is one call as a call by name is; and
// each GetWebText for its own reads); outside any, each answer looks first. While the thread holds
// the write lock (write_lock.h), whose reads see its own writes
// before they are committed, the cache is neither read nor filled. An engine without data_version
// (ODBC) is never cached.
//
// Thread rules: shared by every thread; the entries of a database are behind one reader-writer lock.
// Bounded: at most 4,096 answers per database and 64 databases, emptied when full.
#ifndef TARNBECK_FRAME_TEXT_CACHE_H_
#define TARNBECK_FRAME_TEXT_CACHE_H_

#include <cstdint>
#include <string>

#include "tarnbeck/variant.h"

namespace tarnbeck::frame {

// LookupValue(sql, "") (general_sql.h) on the thread's stored connection string, from the cache
// when the database is unchanged. Errors: those of LookupValue, and of the look at data_version.
Variant CachedLookupValue(const std::u16string& sql);

// One member call on the thread: the database is looked at once within the outermost scope.
class MemberCallScope {
 public:
  MemberCallScope();
  ~MemberCallScope();
  MemberCallScope(const MemberCallScope&) = delete;
  MemberCallScope& operator=(const MemberCallScope&) = delete;
};

// Empties every cache (tests and benchmarks).
void ClearTextCaches();

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_TEXT_CACHE_H_
