// A fixture that gives each test the StringCipherKey setting it asks for, from the environment, with
// no settings file; the setting is unset again afterwards.
#ifndef TARNBECK_TESTS_CRYPTO_CIPHER_KEY_H_
#define TARNBECK_TESTS_CRYPTO_CIPHER_KEY_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tarnbeck/settings.h"

namespace tarnbeck::testing {

class CipherKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { Unset(); }
  void TearDown() override { Unset(); }

  // Sets StringCipherKey (UTF-8), "" included.
  static void SetKey(const std::string& key) {
    ::setenv("TARNBECK_STRING_CIPHER_KEY", key.c_str(), 1);
    ReloadSettings();
  }
  static void Unset() {
    ::unsetenv("TARNBECK_STRING_CIPHER_KEY");
    ::setenv("TARNBECK_SETTINGS_FILE", "/nonexistent/tarnbeck.conf", 1);
    ReloadSettings();
  }
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_CRYPTO_CIPHER_KEY_H_
