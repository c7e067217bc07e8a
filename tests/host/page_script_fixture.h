// The fixture of the page-script runner's tests: an empty ModuleState and the UK regional style for
// each test, and a helper that runs a script step by step and returns its printed lines.
#ifndef TARNBECK_TESTS_HOST_PAGE_SCRIPT_FIXTURE_H_
#define TARNBECK_TESTS_HOST_PAGE_SCRIPT_FIXTURE_H_

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "frame/module_state.h"
#include "host/page_script.h"
#include "tarnbeck/regional.h"

namespace tarnbeck::host {

using Lines = std::vector<std::string>;

class PageScriptTest : public ::testing::Test {
 protected:
  // ModuleState lives as long as the thread: every test starts from an empty one.
  void SetUp() override {
    frame::CurrentModuleState() = frame::ModuleState{};
    SetRegionalStyleOverride(RegionalStyle::kUK);
  }
  void TearDown() override {
    frame::CurrentModuleState() = frame::ModuleState{};
    ClearRegionalStyleOverride();
  }

  // Runs `script` on `runner` (a fresh one by default), step by step, and returns the lines.
  Lines Run(std::string_view script) { return RunOn(runner_, script); }
  static Lines RunOn(PageScriptRunner& runner, std::string_view script) {
    nlohmann::json document;
    std::string message;
    if (!ParsePageScript(script, document, message)) {
      ADD_FAILURE() << message;
      return {};
    }
    Lines lines;
    for (size_t i = 0; i < document.size(); ++i) {
      lines.push_back(FormatJsonLine(runner.RunStep(document[i], i + 1)));
    }
    return lines;
  }

  PageScriptRunner runner_;
};

}  // namespace tarnbeck::host

#endif  // TARNBECK_TESTS_HOST_PAGE_SCRIPT_FIXTURE_H_
