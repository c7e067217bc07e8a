// StatementCache: bounded, least recently used out first, one entry at a time; what it drops or
// clears is destroyed (the ODBC session's handles are freed so), and only then.
#include "data/statement_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnbeck::data {
namespace {

// A value that writes its name into `log` when destroyed.
struct Logged {
  Logged(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(&log) {}
  Logged(Logged&& other) noexcept : name(std::move(other.name)), log(other.log) { other.log = nullptr; }
  Logged& operator=(Logged&&) = delete;
  ~Logged() {
    if (log != nullptr) log->push_back(name);
  }
  std::string name;
  std::vector<std::string>* log;
};

TEST(StatementCacheTest, DropsTheLeastRecentlyUsedOneAtATime) {
  std::vector<std::string> destroyed;
  StatementCache<Logged> cache(3);
  cache.Insert("a", Logged("a", destroyed));
  cache.Insert("b", Logged("b", destroyed));
  cache.Insert("c", Logged("c", destroyed));
  ASSERT_NE(cache.Find("a"), nullptr);  // a is now the most recently used; b the least
  EXPECT_EQ(cache.Find("a")->name, "a");
  cache.Insert("d", Logged("d", destroyed));
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b"}));
  EXPECT_EQ(cache.Find("b"), nullptr);
  cache.Insert("e", Logged("e", destroyed));
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(cache.size(), 3u);
  for (const char* kept : {"a", "d", "e"}) EXPECT_NE(cache.Find(kept), nullptr) << kept;

  cache.Erase("d");
  cache.Erase("not there");
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(cache.size(), 2u);
  cache.Insert("d", Logged("d again", destroyed));  // room again: nothing else goes
  EXPECT_EQ(destroyed.size(), 3u);
  EXPECT_EQ(cache.Find("d")->name, "d again");
}

TEST(StatementCacheTest, ClearHandsEveryValueToReleaseThenDestroysThem) {
  std::vector<std::string> destroyed;
  std::vector<std::string> released;
  StatementCache<Logged> cache(4);
  for (const char* name : {"x", "y", "z"}) cache.Insert(name, Logged(name, destroyed));
  cache.Find("x");
  cache.Clear([&](Logged& value) {
    EXPECT_TRUE(destroyed.empty()) << "released after one was destroyed";
    released.push_back(value.name);
  });
  EXPECT_EQ(released, (std::vector<std::string>{"x", "z", "y"}));  // most recently used first
  EXPECT_EQ(destroyed.size(), 3u);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.Find("x"), nullptr);
  cache.Insert("x", Logged("x", destroyed));  // usable after a clear
  EXPECT_NE(cache.Find("x"), nullptr);
}

}  // namespace
}  // namespace tarnbeck::data
