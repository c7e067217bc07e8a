// A C++ host over the installed public headers: the catalogue and a call by name.
#include <tarnbeck/catalogue.h>
#include <tarnbeck/error.h>
#include <tarnbeck/text.h>
#include <tarnbeck/variant.h>

#include <cstdio>
#include <vector>

int main() {
  std::vector<tarnbeck::Variant> args{tarnbeck::Variant(u"ann bee")};
  auto addr = tarnbeck::CreateObject(u"tarnbeck.address");
  tarnbeck::Variant initials = tarnbeck::CallByName(addr, u"GetInitials", tarnbeck::CallKind::kMethod, args);
  std::printf("GetInitials: %s\n", tarnbeck::ToUtf8(initials.string()).c_str());
  try {
    tarnbeck::CreateObject(u"tarnbeck.nosuch");
  } catch (const tarnbeck::Error& error) {
    std::printf("create: %d\n", error.number());
  }
  return 0;
}
