// `tarnbeck url check`: its verdict lines and exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/cli_run.h"
#include "reports/url_signature.h"
#include "reports/url_value.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

// Test URLs take their checksums from the library's own CheckSum, so these tests pin the command's
// verdicts and not the form of a sum.
std::string Sum(const std::u16string& value, const std::u16string& key) { return ToUtf8(reports::CheckSum(value, key)); }

TEST(UrlCommandTest, VerdictsAndExitCodes) {
  // The sums are taken over decoded values: North+East in the query is summed as "North East".
  // PCheckSum1 stands twice with the same sum, and the URL still counts as two parameters.
  const std::string url = "/reports/render.asp?pTown=North+East&PCheckSum1=" + Sum(u"North East", u"k") +
                          "&PCheckSum1=" + Sum(u"North East", u"k") + "&pGone=x&PCheckSum2=" + Sum(u"x", u"k") +
                          "&ParamCount=2";
  CliRun run = Cli({"url", "check", url, "--key", "k"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "valid: 2 parameters\n");

  // The key from standard input.
  run = Cli({"url", "check", url, "--key", "-"}, "k\r\n");
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "valid: 2 parameters\n");

  // One letter of the value changes while PCheckSum2 remains the sum of "x", so only parameter 2
  // is reported.
  std::string tampered = url;
  tampered.replace(tampered.find("pGone=x"), 7, "pGone=y");
  run = Cli({"url", "check", tampered, "--key", "k"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.out, "invalid:\n  parameter 2 (pGone): PCheckSum2 does not match the value of pGone\n");

  run = Cli({"url", "check", "/r", "--key", "k"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.out, "invalid:\n  URL: malformed: the URL has no \"?\"\n");

  // Signed, checked with the setting's key; the keys are never printed.
  ::setenv("TARNBECK_RENDER_URL_SIGNING_KEY", "sign-me", 1);
  ReloadSettings();
  // Two keys are at work: "k" made the checksums inside the URL, "sign-me" signs the whole. The
  // expiry lies 60 seconds ahead so that it cannot pass during the test.
  const std::string signed_url = ToUtf8(reports::SignUrl(FromUtf8(url), u"sign-me", reports::UnixNow() + 60));
  run = Cli({"url", "check", signed_url, "--key", "k"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "valid: 2 parameters, signed\n");
  // The same URL was valid above; with a signing key set, right checksums no longer suffice.
  run = Cli({"url", "check", url, "--key", "k"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.out, "invalid:\n  URL: the URL carries no signature\n");
  ::unsetenv("TARNBECK_RENDER_URL_SIGNING_KEY");
  // Reloading after the variable is gone keeps the signing key from later tests in this process.
  ReloadSettings();

  // The key is required.
  EXPECT_EQ(Cli({"url", "check", url}).code, kExitUsage);
  EXPECT_EQ(Cli({"url"}).code, kExitUsage);
}

}  // namespace
}  // namespace tarnbeck::host
