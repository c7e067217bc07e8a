// Real PE files for the version-resource tests, built at run time with the MinGW tool chain:
// x86_64-w64-mingw32-windres compiles a resource script (preprocessed by the MinGW gcc when there is
// one, else by the host's cpp) and x86_64-w64-mingw32-ld links it into a DLL without code.
// Debian package binutils-mingw-w64-x86-64 (scripts/deps installs it).
#ifndef TARNBECK_TESTS_UTILITIES_PE_BUILDER_H_
#define TARNBECK_TESTS_UTILITIES_PE_BUILDER_H_

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnbeck::testing {

inline bool ToolOnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Builds `folder`/`name`.dll from the resource script `rc`. Returns the DLL's path, or empty with
// the tools' output in `error`.
inline std::string BuildPeDll(const std::string& folder, const std::string& name, const std::string& rc,
                              std::string& error) {
  if (!ToolOnPath("x86_64-w64-mingw32-windres") || !ToolOnPath("x86_64-w64-mingw32-ld")) {
    error = "x86_64-w64-mingw32-windres and -ld are needed (Debian package binutils-mingw-w64-x86-64)";
    return {};
  }
  const std::string base = folder + "/" + name;
  std::ofstream(base + ".rc", std::ios::binary) << rc;
  const std::string preprocessor = ToolOnPath("x86_64-w64-mingw32-gcc") ? "" : " --preprocessor=cpp";
  const std::string command = "x86_64-w64-mingw32-windres" + preprocessor + " -O coff '" + base + ".rc' -o '" + base +
                              ".res.o' >'" + base + ".log' 2>&1 && x86_64-w64-mingw32-ld --dll -e 0 '" + base +
                              ".res.o' -o '" + base + ".dll' >>'" + base + ".log' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream log(base + ".log");
    std::ostringstream text;
    text << log.rdbuf();
    error = "building " + name + ".dll failed: " + text.str();
    return {};
  }
  return base + ".dll";
}

// A resource script of one version resource: FILEVERSION 1,2,3,4, the string blocks given (each
// "BLOCK ... END" text) and the VarFileInfo block given (empty: none).
inline std::string VersionScript(const std::string& string_blocks, const std::string& var_block) {
  return "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nPRODUCTVERSION 1,2,3,4\nFILEOS 0x40004\nFILETYPE 2\nBEGIN\n"
         "  BLOCK \"StringFileInfo\"\n  BEGIN\n" +
         string_blocks + "  END\n" + var_block + "END\n";
}

// A string table block for `key` ("040904B0") with the values given as rc lines.
inline std::string StringTable(const std::string& key, const std::string& values) {
  return "    BLOCK \"" + key + "\"\n    BEGIN\n" + values + "    END\n";
}

// The VarFileInfo block with a translation list ("0x409, 1200").
inline std::string Translation(const std::string& pairs) {
  return "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", " + pairs + "\n  END\n";
}

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_UTILITIES_PE_BUILDER_H_
