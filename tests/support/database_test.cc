#include "support/database_test.h"

#include "frame/module_state.h"

namespace tarnbeck::testing {

void ResetModuleState() { frame::CurrentModuleState() = frame::ModuleState(); }

void DatabaseTest::SetUp() {
  ResetModuleState();
  db_ = std::make_unique<TestDatabase>(demo_);
  frame::CurrentModuleState().ConnectionString = db_->ConnectionString();
  // After the database is made: a fixture's own SetUp goes on after this one.
  if (auto reason = ServerSkipReason()) GTEST_SKIP() << *reason;
}

void DatabaseTest::TearDown() { ResetModuleState(); }

}  // namespace tarnbeck::testing
