// The hostile values of the hostile-host test: the texts of fuzz/hostile.dict (shared with the fuzz
// targets), long texts, and every kind of value that is not a text (numbers at and past their
// limits, Null, Empty, Missing, Nothing, an object of the wrong class).
#ifndef TARNBECK_TESTS_HOSTILE_HOSTILE_VALUES_H_
#define TARNBECK_TESTS_HOSTILE_HOSTILE_VALUES_H_

#include <string>
#include <vector>

#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

struct HostileValue {
  std::string name;  // for messages: the dictionary's name of the value, or a description
  Variant value;
};

// The dictionary's texts, decoded as generalised UTF-8 (so a lone surrogate survives).
// Throws std::runtime_error when the file cannot be read or a line is not well formed.
std::vector<HostileValue> DictionaryTexts(const std::string& path);

// DictionaryTexts of fuzz/hostile.dict plus the generated values.
const std::vector<HostileValue>& HostileValues();

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_HOSTILE_HOSTILE_VALUES_H_
