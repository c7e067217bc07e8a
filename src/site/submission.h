// One-time submission ids of the new-record forms: each form page carries a random id
// ("_submission"), and a post of it stores its record at most once, however often it is sent
// (eight clicks, a resubmit after an error page, a replayed request): the id is checked and spent in
// the same transaction as the record's insert, in the table site_submission, so that a later post of
// the same id finds the record the first one made.
//
// On a database server the ids are in the site's table of the same name (site_tables.h), with values
// bound; the record and its id are one transaction there too (the write lock's), and a post of the
// same id to two processes at once stores one record, which both answer with.
//
// Thread rules: SaveOnce runs on the request's thread (it opens the thread's write lock).
#ifndef TARNBECK_SITE_SUBMISSION_H_
#define TARNBECK_SITE_SUBMISSION_H_

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "site/page.h"

namespace tarnbeck::site {

// Creates site_submission when the database has none (at the site's start, with the thread's
// request context set).
void EnsureSubmissionTable();

// The hidden field of a form page: the posted id when the page shows a post again, else a new one.
std::string SubmissionField(const PageRequest& page);
// The posted id. PageError 400 when the post has none or a malformed one.
std::string PostedSubmission(const PageRequest& page);

// The record an earlier post of `submission` stored for `kind`, or 0 when it is not spent (a read
// only: SaveOnce decides under the write lock).
int32_t SpentSubmission(const std::string& submission, std::u16string_view kind);

// Runs `save` (which stores the record and returns its reference, throwing when anything of it was
// not stored) and spends `submission` for `kind`, all in one transaction: either all of it is
// stored, or nothing and NothingStored is raised. When `submission` was spent already, `save` does
// not run and the reference stored then is returned.
int32_t SaveOnce(const std::string& submission, std::u16string_view kind, const std::function<int32_t()>& save);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_SUBMISSION_H_
