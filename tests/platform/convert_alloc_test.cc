// The common conversion paths do not allocate: counted through the replaceable global operator new
// while a scope on this thread asks for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tarnbeck/convert.h"
#include "tarnbeck/regional.h"

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tarnbeck {
namespace {

template <typename F>
int AllocationsOf(F&& f) {
  allocations = 0;
  counting = true;
  f();
  counting = false;
  return allocations;
}

TEST(ConvertAllocations, CommonPathsDoNotAllocate) {
  const Variant integer(int16_t{12});
  const Variant long_value(int32_t{123456});
  const Variant real(2.5);
  const Variant number_text(u"  1,234.5 ");
  const Variant hex_text(u"&HFFFF");
  const Variant bool_text(u"True");
  const Variant date_text(u"22/12/2026 14:30:05");
  const Variant iso_text(u"2026-12-22T14:30:05");
  const Variant date(Date{46378.5});
  // The regional style is read from the settings once per thread; do that before counting.
  ClearRegionalStyleOverride();
  (void)CurrentRegionalStyle();
  volatile double sink = 0;
  EXPECT_EQ(AllocationsOf([&] {
              sink = ToInt16(integer) + ToInt32(long_value) + ToDouble(real) + ToInt32(real) + ToBool(integer) +
                     ToDate(date).serial + ToDate(real).serial;
            }),
            0);
  EXPECT_EQ(AllocationsOf([&] {
              sink = ToDouble(number_text) + ToInt16(hex_text) + ToBool(bool_text) + ToDate(date_text).serial +
                     ToDate(iso_text).serial;
            }),
            0);
  (void)sink;
  // The counter sees allocations: a long text is copied.
  const Variant long_text(std::u16string(64, u'x'));
  EXPECT_GT(AllocationsOf([&] { (void)ToText(long_text); }), 0);
}

}  // namespace
}  // namespace tarnbeck
