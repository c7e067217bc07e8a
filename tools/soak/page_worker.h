// One worker thread of the soak: the pages of the new-member, returning-member and amend-address
// flows, called through the late-bound interface with the thread's own context (soak.h).
#ifndef TARNBECK_TOOLS_SOAK_PAGE_WORKER_H_
#define TARNBECK_TOOLS_SOAK_PAGE_WORKER_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "soak/soak.h"
#include "tarnbeck/object.h"

namespace tarnbeck::soak {

// The four blocks of the join form as a page renders them for a new member.
struct JoinForm {
  std::u16string user, address, telephone, email;
  std::u16string country_ref;  // what BuildAddress wrote back into its sfCountryRef
  bool operator==(const JoinForm&) const = default;
};

// Renders the join form on `page` (an address object whose context is set).
JoinForm RenderJoinForm(const std::shared_ptr<Object>& page);

// The site settings of `connection_string` (web_config) as a host's setting cache holds them.
std::shared_ptr<Object> LoadSettingCache(const std::u16string& connection_string);

struct WorkerSetup {
  const Options* options = nullptr;
  int index = 0;
  std::u16string connection_string;
  std::vector<OwnerModel> given;        // demo owners this worker may amend
  const JoinForm* reference = nullptr;  // the join form as the main thread rendered it
  const std::atomic<bool>* stop = nullptr;
  CommitLog* commits = nullptr;  // told of each new member whose flow completed (may be null)
};

// The bytes the workers' ledgers hold now (an estimate from the sizes of their records).
int64_t LedgerBytes();

// Runs the worker's flows until `stop` is set (or its flow bound is reached); never throws: every
// failure is a line of the ledger.
Ledger RunWorker(WorkerSetup setup);

}  // namespace tarnbeck::soak

#endif  // TARNBECK_TOOLS_SOAK_PAGE_WORKER_H_
