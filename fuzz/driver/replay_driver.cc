// Replay and mutation driver for the fuzz entry points, for builds without libFuzzer (the project's
// own compiler with the sanitizers, run as tests by scripts/test). One fuzz/*.cc is linked with this
// file; its LLVMFuzzerTestOneInput is then run over:
//   - the files named on the command line, each once, when any is named (replaying a crash input);
//   - otherwise the seeds: the empty input, every file of the directories named, and every dictionary
//     value alone, behind each of a few first bytes (many targets read the first byte as a selector)
//     and as UTF-16LE units (for the targets that read two bytes per character);
//   - then deterministic mutations of the inputs so far (byte flips, boundary bytes, inserts of
//     dictionary values, erasures, duplications, splices of two inputs) until -runs inputs have run
//     or -max_total_time seconds have passed.
// The command line takes libFuzzer's flags of the same names, so that the same seeds and dictionary
// serve both: -runs=N, -max_total_time=S, -max_len=N, -timeout=S (per input), -dict=FILE, -seed=N.
// A crash, a failed check (abort) or a sanitizer report ends the process with a failure; the input in
// hand is first written to crash-<program>-<hash> in the working directory and its path printed. An
// input that runs longer than -timeout seconds ends the process the same way.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present only in sanitizer builds: called before the sanitizer ends the process.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the crash handlers: they may only read it.
const Bytes* g_current = nullptr;
char g_crash_path[4096];
volatile sig_atomic_t g_saved = 0;

void SaveCurrentInput() {
  if (g_saved || g_current == nullptr) return;
  g_saved = 1;
  const int fd = ::open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    size_t done = 0;
    while (done < g_current->size()) {
      const ssize_t n = ::write(fd, g_current->data() + done, g_current->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  const char* lead = "\n== fuzz_replay: the failing input is in ";
  (void)!::write(2, lead, std::strlen(lead));
  (void)!::write(2, g_crash_path, std::strlen(g_crash_path));
  (void)!::write(2, "\n", 1);
}

void OnAbort(int signal_number) {
  SaveCurrentInput();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void OnTimeout(int) {
  const char* text = "\n== fuzz_replay: an input ran past -timeout\n";
  (void)!::write(2, text, std::strlen(text));
  SaveCurrentInput();
  ::signal(SIGABRT, SIG_DFL);
  ::abort();
}

// splitmix64: the same sequence on every platform, so that a run can be repeated.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// libFuzzer's dictionary format: lines `name="value"` or `"value"`, `#` comments, \\ \" and \xNN.
std::vector<Bytes> ReadDictionary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the dictionary " + path);
  std::vector<Bytes> values;
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos) continue;
    const size_t close = line.rfind('"');
    if (close <= open) throw std::runtime_error("unclosed value in " + path + ": " + line);
    Bytes value;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\') {
        value.push_back(static_cast<uint8_t>(line[i]));
      } else if (i + 1 < close && (line[i + 1] == '\\' || line[i + 1] == '"')) {
        value.push_back(static_cast<uint8_t>(line[++i]));
      } else if (i + 3 < close && line[i + 1] == 'x' && HexDigit(line[i + 2]) >= 0 && HexDigit(line[i + 3]) >= 0) {
        value.push_back(static_cast<uint8_t>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3])));
        i += 3;
      } else {
        throw std::runtime_error("bad escape in " + path + ": " + line);
      }
    }
    values.push_back(std::move(value));
  }
  return values;
}

// The value's characters as UTF-16LE units; a three-byte form of a surrogate gives that unit, and a
// byte that starts no sequence stands for itself.
Bytes Utf16Le(const Bytes& utf8) {
  Bytes units;
  auto put = [&](uint32_t unit) {
    units.push_back(static_cast<uint8_t>(unit & 0xFF));
    units.push_back(static_cast<uint8_t>(unit >> 8));
  };
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = utf8[i];
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > utf8.size()) {
      put(b);
      ++i;
      continue;
    }
    uint32_t code = b & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = code << 6 | (utf8[i + k] & 0x3F);
    if (code > 0xFFFF) {
      code -= 0x10000;
      put(0xD800 + (code >> 10));
      put(0xDC00 + (code & 0x3FF));
    } else {
      put(code);
    }
    i += length;
  }
  return units;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Options {
  uint64_t runs = 100000;
  double max_total_time = 3;
  size_t max_len = 4096;
  unsigned timeout = 30;
  uint64_t seed = 1;
  std::string dictionary;
  std::vector<std::string> paths;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* flag) -> const char* {
      const size_t n = std::strlen(flag);
      return arg.compare(0, n, flag) == 0 ? arg.c_str() + n : nullptr;
    };
    if (const char* v = value("-runs=")) {
      options.runs = std::strtoull(v, nullptr, 10);
    } else if (const char* v = value("-max_total_time=")) {
      options.max_total_time = std::strtod(v, nullptr);
    } else if (const char* v = value("-max_len=")) {
      options.max_len = std::strtoull(v, nullptr, 10);
    } else if (const char* v = value("-timeout=")) {
      options.timeout = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    } else if (const char* v = value("-seed=")) {
      options.seed = std::strtoull(v, nullptr, 10);
    } else if (const char* v = value("-dict=")) {
      options.dictionary = v;
    } else if (!arg.empty() && arg[0] == '-') {
      throw std::runtime_error("unknown flag " + arg);
    } else {
      options.paths.push_back(arg);
    }
  }
  return options;
}

class Runner {
 public:
  Runner(const Options& options, std::string program) : options_(options), program_(std::move(program)) {}

  void Run(const Bytes& input) {
    g_current = &input;
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a, names the crash file by its input
    for (uint8_t b : input) hash = (hash ^ b) * 1099511628211ULL;
    std::snprintf(g_crash_path, sizeof(g_crash_path), "crash-%s-%016llx", program_.c_str(),
                  static_cast<unsigned long long>(hash));
    ::alarm(options_.timeout);
    try {
      LLVMFuzzerTestOneInput(input.data(), input.size());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "\n== fuzz_replay: the entry point let an exception out: %s\n", error.what());
      std::abort();
    } catch (...) {
      std::fprintf(stderr, "\n== fuzz_replay: the entry point let an exception out\n");
      std::abort();
    }
    ::alarm(0);
    g_current = nullptr;
    ++runs_;
    longest_ = std::max(longest_, input.size());
  }

  uint64_t runs() const { return runs_; }
  size_t longest() const { return longest_; }

 private:
  const Options& options_;
  std::string program_;
  uint64_t runs_ = 0;
  size_t longest_ = 0;
};

Bytes Mutate(const std::vector<Bytes>& pool, const std::vector<Bytes>& words, Random& random, size_t max_len) {
  Bytes input = pool[random.Below(pool.size())];
  const size_t steps = 1 + random.Below(4);
  for (size_t step = 0; step < steps; ++step) {
    const size_t at = random.Below(input.size() + 1);
    switch (random.Below(8)) {
      case 0:  // flip a bit
        if (!input.empty()) input[random.Below(input.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
        break;
      case 1: {  // a boundary byte
        static const uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '\'', '"', '<', '\\', '\r', '\n', ';', '='};
        if (!input.empty()) input[random.Below(input.size())] = kBytes[random.Below(sizeof(kBytes))];
        break;
      }
      case 2:
      case 3:
        if (!words.empty()) {  // a dictionary value, as bytes or as UTF-16LE units
          const Bytes& word = words[random.Below(words.size())];
          input.insert(input.begin() + static_cast<ptrdiff_t>(at), word.begin(), word.end());
        }
        break;
      case 4:  // erase a run
        if (at < input.size()) {
          const size_t n = 1 + random.Below(std::min<size_t>(input.size() - at, 16));
          input.erase(input.begin() + static_cast<ptrdiff_t>(at), input.begin() + static_cast<ptrdiff_t>(at + n));
        }
        break;
      case 5:  // repeat a run
        if (at < input.size()) {
          const size_t n = 1 + random.Below(std::min<size_t>(input.size() - at, 64));
          const Bytes run(input.begin() + static_cast<ptrdiff_t>(at), input.begin() + static_cast<ptrdiff_t>(at + n));
          for (size_t k = 1 + random.Below(8); k > 0; --k) {
            input.insert(input.begin() + static_cast<ptrdiff_t>(at), run.begin(), run.end());
          }
        }
        break;
      case 6: {  // splice: this input's head and another's tail
        const Bytes& other = pool[random.Below(pool.size())];
        const size_t from = random.Below(other.size() + 1);
        input.resize(at);
        input.insert(input.end(), other.begin() + static_cast<ptrdiff_t>(from), other.end());
        break;
      }
      default:  // a random byte
        input.insert(input.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(random.Next()));
        break;
    }
  }
  if (input.size() > max_len) input.resize(max_len);
  return input;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  ::signal(SIGABRT, OnAbort);
  ::signal(SIGALRM, OnTimeout);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(SaveCurrentInput);

  Runner runner(options, program);
  std::vector<Bytes> seeds{Bytes{}};
  std::vector<Bytes> replay;
  for (const std::string& path : options.paths) {
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());  // the same order on every run
      for (const auto& file : files) seeds.push_back(ReadFile(file));
    } else {
      replay.push_back(ReadFile(path));
    }
  }
  if (!replay.empty()) {
    for (const Bytes& input : replay) runner.Run(input);
    std::printf("%s: replayed %llu inputs, no failure\n", program.c_str(), static_cast<unsigned long long>(runner.runs()));
    return 0;
  }

  std::vector<Bytes> words;
  if (!options.dictionary.empty()) {
    for (const Bytes& value : ReadDictionary(options.dictionary)) {
      words.push_back(value);
      words.push_back(Utf16Le(value));
    }
  }
  for (const Bytes& word : words) {
    seeds.push_back(word);
    for (uint8_t first : {0x00, 0x01, 0x02, 0x03, 0x11, 0x80, 0xFF}) {
      Bytes input{first};
      input.insert(input.end(), word.begin(), word.end());
      seeds.push_back(std::move(input));
    }
  }

  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  for (Bytes& seed : seeds) {
    if (seed.size() > options.max_len) seed.resize(options.max_len);
    runner.Run(seed);
  }
  const uint64_t seed_runs = runner.runs();

  // Mutants join the pool now and then, so that mutations stack; the pool stays bounded.
  Random random{options.seed};
  std::vector<Bytes> pool = seeds;
  while (runner.runs() < options.runs && elapsed() < options.max_total_time) {
    Bytes input = Mutate(pool, words, random, options.max_len);
    runner.Run(input);
    if (random.Below(8) == 0) {
      if (pool.size() < seeds.size() + 4096) {
        pool.push_back(std::move(input));
      } else {
        pool[seeds.size() + random.Below(pool.size() - seeds.size())] = std::move(input);
      }
    }
  }
  std::printf("%s: %llu runs (%llu seeds, %llu mutations) in %.1f s, longest input %zu bytes, no failure\n",
              program.c_str(), static_cast<unsigned long long>(runner.runs()),
              static_cast<unsigned long long>(seed_runs), static_cast<unsigned long long>(runner.runs() - seed_runs),
              elapsed(), runner.longest());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    // The driver's own errors (flags, unreadable files); the entry point's end the process in Run.
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}
