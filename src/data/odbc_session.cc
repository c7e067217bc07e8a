#include "data/odbc_session.h"

#include "data/data_errors.h"
#include "tarnbeck/error.h"

namespace tarnbeck::data {

std::unique_ptr<Session> OpenOdbcSession(const ConnectionString&) {
  throw Error(dberr::kConnectionFailed, u"ODBC is not available in this build.", std::u16string(kOdbcSource));
}

}  // namespace tarnbeck::data
