// `tarnbeck url check URL --key KEY`: the rendering side's check of a render URL. Every check sum is
// computed again with KEY ("-" reads the key from the first line of standard input, so that it need
// not stand on a command line); a signed URL is checked with the setting RenderUrlSigningKey.
// Prints "valid: N parameters" (and ", signed") and exits 0, or "invalid:" with one line per fault
// and exits 1. The keys are never printed.
#include <CLI/CLI.hpp>
#include <istream>
#include <memory>
#include <string>

#include "host/cli.h"
#include "tarnbeck/render_url_check.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

struct UrlCheckOptions {
  std::string url;
  std::string key;
};

int UrlCheck(const UrlCheckOptions& options, CommandStreams& io) {
  std::string key = options.key;
  if (key == "-") {
    std::getline(io.in, key);
    if (!key.empty() && key.back() == '\r') key.pop_back();
  }
  RenderUrlVerdict verdict = CheckRenderUrl(FromUtf8(options.url), FromUtf8(key));
  if (verdict.valid) {
    io.out << "valid: " << verdict.parameter_count << (verdict.parameter_count == 1 ? " parameter" : " parameters")
           << (verdict.is_signed ? ", signed" : "") << '\n';
    return kExitOk;
  }
  io.out << "invalid:\n";
  for (const RenderUrlFault& fault : verdict.faults) {
    if (fault.position == 0) {
      io.out << "  URL: ";
    } else {
      io.out << "  parameter " << fault.position;
      if (!fault.pass_name.empty()) io.out << " (" << ToUtf8(fault.pass_name) << ")";
      io.out << ": ";
    }
    io.out << ToUtf8(fault.description) << '\n';
  }
  return kExitFailure;
}

CommandAction SetupUrl(CLI::App& command) {
  command.require_subcommand(1);
  auto options = std::make_shared<UrlCheckOptions>();
  CLI::App* check = command.add_subcommand("check", "verify the check sums (and signature) of a render URL");
  check->add_option("URL", options->url, "the render URL, as the browser requested it")->required();
  check->add_option("--key", options->key, "the shared hash key, or - to read it from standard input")->required();
  return [options, check](CommandStreams& io) {
    if (check->parsed()) {
      return UrlCheck(*options, io);
    }
    return kExitUsage;
  };
}

const CommandRegistration kUrl("url", "work with render URLs", &SetupUrl);

}  // namespace
}  // namespace tarnbeck::host
