/*
 * Sets up the calling thread's library context by creating one `tarnbeck.address` object and
 * calling its context members by name, then returns that same object for the page to go on using.
 */
#include "site/request_context.h"

#include "site/page.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

std::shared_ptr<Object> EnterRequestContext(const std::u16string& connection_string, int32_t text_id,
                                            const std::string& remote_ip, const HostCache::Dictionaries& dictionaries) {
  std::shared_ptr<Object> address = CreateObject(u"tarnbeck.address");
  Call(address, u"SysDebug", {Variant(false)});
  Call(address, u"OnErrorOnly", {Variant(false)});
  Call(address, u"Connection", {Variant(connection_string)});
  Call(address, u"TextID", {Variant(text_id)});
  Call(address, u"RemoteHostIP", {Variant(FromUtf8(remote_ip))});
  // Both dictionaries are converted to pointers to Object first, the type from which this file
  // builds a Variant.
  Call(address, u"appDictShowText", {Variant(std::shared_ptr<Object>(dictionaries.text))});
  Call(address, u"appDictWebConfig", {Variant(std::shared_ptr<Object>(dictionaries.config))});
  return address;
}

}  // namespace tarnbeck::site
