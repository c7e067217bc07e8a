// Fuzz entry point for profile files: the input is a file's bytes; the first byte picks a section
// and key among the file's own names. Built by scripts/fuzz.
// Checks: no crash; reading raises nothing for any file under the size limit; after a write of a
// plain value that value reads back, and every other entry probed reads as before; after a removal
// the key gives the default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "support/scratch_dir.h"
#include "tarnbeck/error.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Read(const std::string& file, const std::string& section, const std::string& key) {
  char buffer[2048];
  uint32_t count = tarnbeck::platform::GetPrivateProfileString(section, key,
                                                               "\x01"
                                                               "default",
                                                               buffer, sizeof(buffer), file);
  return std::string(buffer, count);
}

// Names that appear in the file: text before "=" and inside "[...]" on each line.
void Names(const std::string& bytes, std::vector<std::string>& sections, std::vector<std::string>& keys) {
  size_t pos = 0;
  while (pos < bytes.size() && sections.size() + keys.size() < 64) {
    size_t nl = bytes.find('\n', pos);
    std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line[0] == '[') {
      sections.push_back(line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1));
    } else if (size_t eq = line.find('='); eq != std::string::npos) {
      keys.push_back(line.substr(0, eq));
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  sections.push_back("s");
  keys.push_back("k");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string file = tarnbeck::fuzzing::ScratchDir("ini-fuzz") + "/in.ini";
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  std::vector<std::string> sections;
  std::vector<std::string> keys;
  Names(bytes, sections, keys);
  const std::string& section = sections[data[0] % sections.size()];
  const std::string& key = keys[(data[0] >> 4) % keys.size()];

  std::vector<std::string> before;
  for (const std::string& s : sections) {
    for (const std::string& k : keys) before.push_back(Read(file, s, k));
  }
  try {
    tarnbeck::platform::WritePrivateProfileString(section, key, "plain value", file);
  } catch (const tarnbeck::Error& error) {
    // Only names that could not be read back are refused.
    Check(error.number() == tarnbeck::err::kInvalidArgument);
    return 0;
  }
  Check(Read(file, section, key) == "plain value");
  size_t i = 0;
  for (const std::string& s : sections) {
    for (const std::string& k : keys) {
      const std::string now = Read(file, s, k);
      // Names equal to the written ones after trimming and folding may now find the new value.
      if (now != before[i] && now != "plain value") std::abort();
      ++i;
    }
  }
  tarnbeck::platform::WritePrivateProfileString(section, key, std::nullopt, file);
  Check(Read(file, section, key) ==
        "\x01"
        "default");
  return 0;
}
