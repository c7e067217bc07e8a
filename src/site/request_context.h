// The context a host page sets on its thread before it uses the library: the connection string,
// the text set, the caller's address, the host's text and setting dictionaries, and both debugging
// switches off. The thread's ModuleState outlives the request (nothing resets it), so every request
// sets all of it.
#ifndef TARNBECK_SITE_REQUEST_CONTEXT_H_
#define TARNBECK_SITE_REQUEST_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "site/host_cache.h"
#include "tarnbeck/object.h"

namespace tarnbeck::site {

// Creates an `address` object and sets the thread's context through its context members, called by
// name. Returns the object, ready for the page's own calls.
std::shared_ptr<Object> EnterRequestContext(const std::u16string& connection_string, int32_t text_id,
                                            const std::string& remote_ip, const HostCache::Dictionaries& dictionaries);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_REQUEST_CONTEXT_H_
