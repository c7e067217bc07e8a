// ModuleState: the per-thread record every object on a thread shares. It comes into being empty at
// the thread's first use and nothing in the library resets it; a page sets what it relies on.
#ifndef TARNBECK_FRAME_MODULE_STATE_H_
#define TARNBECK_FRAME_MODULE_STATE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tarnbeck/host_dictionary.h"

namespace tarnbeck {
namespace data {
class Connection;
}  // namespace data

namespace frame {

struct ModuleState {
  std::u16string ConnectionString;
  bool SysDebug = false;
  bool OnErrorOnly = false;
  std::u16string RemoteHostIP;
  int32_t TextID = 0;
  std::shared_ptr<HostDictionary> ShowTextDictionary;
  std::shared_ptr<HostDictionary> WebConfigDictionary;
  // The report parameter set's connection, the one connection that outlives a call.
  std::shared_ptr<data::Connection> ReportConnection;
};

// This thread's record.
ModuleState& CurrentModuleState();

// The connection-string rule: a non-empty `connection_string` replaces the stored one for this call
// and every later call on the thread; an empty one means the stored one. Returns the one to use.
const std::u16string& ApplyConnectionString(const std::u16string& connection_string);

// The dictionaries, created empty and stored on first use when the host supplied none.
std::shared_ptr<HostDictionary> ShowTextDictionary();
std::shared_ptr<HostDictionary> WebConfigDictionary();

}  // namespace frame
}  // namespace tarnbeck

#endif  // TARNBECK_FRAME_MODULE_STATE_H_
