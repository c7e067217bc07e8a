// DataTest: a GoogleTest fixture with a fresh membership database (TestDatabase) for the tests of the
// data layer itself, which sit below the frame and so do not touch ModuleState (DatabaseTest does).
#ifndef TARNBECK_TESTS_SUPPORT_DATA_TEST_H_
#define TARNBECK_TESTS_SUPPORT_DATA_TEST_H_

#include <gtest/gtest.h>

#include <memory>

#include "support/test_database.h"

namespace tarnbeck::testing {

class DataTest : public ::testing::Test {
 protected:
  explicit DataTest(WithDemo demo = WithDemo::kNo) : demo_(demo) {}
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(demo_);
    // After the database is made: a fixture's own SetUp goes on after this one.
    if (auto reason = ServerSkipReason()) GTEST_SKIP() << *reason;
  }
  void TearDown() override { db_.reset(); }

  TestDatabase& db() { return *db_; }

 private:
  WithDemo demo_;
  std::unique_ptr<TestDatabase> db_;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_DATA_TEST_H_
