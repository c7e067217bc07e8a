// DatabaseTest: a GoogleTest fixture with a fresh membership database (TestDatabase) whose connection
// string is this thread's ModuleState.ConnectionString for the test. DemoDatabaseTest starts from the
// demo association. The thread's other ModuleState fields are reset to their initial values, since
// nothing in the library resets them and tests share threads.
#ifndef TARNBECK_TESTS_SUPPORT_DATABASE_TEST_H_
#define TARNBECK_TESTS_SUPPORT_DATABASE_TEST_H_

#include <gtest/gtest.h>

#include <memory>

#include "support/test_database.h"

namespace tarnbeck::testing {

class DatabaseTest : public ::testing::Test {
 protected:
  explicit DatabaseTest(WithDemo demo = WithDemo::kNo) : demo_(demo) {}
  void SetUp() override;
  void TearDown() override;

  TestDatabase& db() { return *db_; }

 private:
  WithDemo demo_;
  std::unique_ptr<TestDatabase> db_;
};

class DemoDatabaseTest : public DatabaseTest {
 protected:
  DemoDatabaseTest() : DatabaseTest(WithDemo::kYes) {}
};

// Puts this thread's ModuleState back to its initial values (empty strings, false, 0, no objects).
void ResetModuleState();

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_DATABASE_TEST_H_
