"""The demo site's pages checked by axe-core inside headless Chromium (through Selenium): no violation of
impact serious or critical on any page, the forms written with the setting AccessibleForms on (the
demo site's default), failed forms included.

axe-core comes from the npm registry into --axe-dir (installed there on first use, never committed);
without npm or the registry the test is skipped with the reason.
Run: accessibility_test.py --tarnbeck PATH/TO/tarnbeck --axe-dir DIR [--report]
(--report prints every page's count of serious and critical violations and does not fail.)"""

import argparse
import os
import shutil
import subprocess
import sys
import unittest
import urllib.parse

from selenium.webdriver.common.by import By

import harness

TARNBECK = None
AXE_SOURCE = None
REPORT_ONLY = False
SKIP = 77  # ctest's skip code
AXE_VERSION = "4.14.1"
SEVERE = ("serious", "critical")

# The site's pages, as a visitor reaches them; the pages linked from the member, organisation and
# report pages are added as the test finds them.
PAGES = ("/members/search", "/members/search?surname=mar", "/members/view?id=1", "/members/new",
         "/organisations/search", "/organisations/search?name=fell", "/organisations/view?id=1",
         "/organisations/new", "/address/edit?entity=INDIVIDUAL&sys=1&link=1", "/reports/", "/mailmerge/",
         "/login", "/no/such/page")
LINKED = ("/address/edit", "/members/edit", "/organisations/edit", "/telephones/edit", "/emails/edit",
          "/contacts/find", "/contacts/new", "/contacts/end", "/contacts/view", "/reports/page")


def install_axe(directory):
    """The path of axe.min.js in `directory`, installed from the npm registry when missing; None and the
    reason when it cannot be had."""
    source = os.path.join(directory, "node_modules", "axe-core", "axe.min.js")
    if os.path.exists(source):
        return source, None
    npm = shutil.which("npm")
    if not npm:
        return None, "npm is not installed (scripts/deps installs it)"
    os.makedirs(directory, exist_ok=True)
    try:
        done = subprocess.run([npm, "install", "--no-audit", "--no-fund", "--no-save", "--prefix", directory,
                               "axe-core@" + AXE_VERSION], capture_output=True, text=True, timeout=180)
    except subprocess.TimeoutExpired:
        return None, "npm did not finish installing axe-core within 180 s"
    if done.returncode != 0 or not os.path.exists(source):
        lines = [line for line in (done.stderr or done.stdout).splitlines() if "Error" in line or "code" in line]
        reason = next((line for line in lines if "Error" in line), lines[0] if lines else "no output")
        return None, "axe-core could not be installed from the npm registry: " + reason.replace("npm error ", "")
    return source, None


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(AXE_SOURCE, encoding="utf-8") as f:
            cls.axe = f.read()
        cls.browser = harness.new_browser()
        cls.site = harness.DemoSite(TARNBECK)
        cls.found = {}

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        log = cls.site.log_text()
        cls.site.stop()
        if REPORT_ONLY:
            for page, violations in cls.found.items():
                rules = ", ".join("%s (%s) x%d" % (v["id"], v["impact"], len(v["nodes"])) for v in violations)
                print("axe: %-60s %2d serious/critical%s" % (page, sum(len(v["nodes"]) for v in violations),
                                                              ": " + rules if rules else ""))
        assert "incident" not in log, log

    def open(self, path):
        self.browser.get(self.site.url + path)

    def severe_violations(self):
        """axe-core's violations of impact serious or critical on the page now shown."""
        if not self.browser.execute_script("return typeof window.axe !== 'undefined'"):
            self.browser.execute_script(self.axe)
        self.browser.set_script_timeout(60)
        result = self.browser.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "axe.run(document, {resultTypes: ['violations']}).then(function (r) { done(r.violations); },"
            " function (e) { done({error: String(e)}); });")
        self.assertNotIsInstance(result, dict, result)
        return [v for v in result if v.get("impact") in SEVERE]

    def check(self, label):
        violations = self.severe_violations()
        self.found[label] = violations
        if REPORT_ONLY:
            return
        details = "\n".join("%s (%s): %s\n    %s" % (v["id"], v["impact"], v["help"],
                                                     "\n    ".join(" ".join(n["target"]) + ": " + n["html"][:160]
                                                                   for n in v["nodes"]))
                            for v in violations)
        self.assertEqual(violations, [], "%s:\n%s" % (label, details))

    def linked_pages(self):
        """The first link of each kind of LINKED that the member, organisation and report pages show."""
        found = {}
        for path in ("/members/view?id=1", "/organisations/view?id=1", "/reports/"):
            self.open(path)
            for a in self.browser.find_elements(By.CSS_SELECTOR, "main a[href]"):
                url = urllib.parse.urlsplit(a.get_attribute("href"))
                if url.path in LINKED and url.path not in found:
                    found[url.path] = url.path + ("?" + url.query if url.query else "")
        return sorted(found.values())

    def test_every_page(self):
        for path in PAGES + tuple(p for p in self.linked_pages() if p not in PAGES):
            with self.subTest(path=path):
                self.open(path)
                self.check(path)

    def test_failed_forms(self):
        # Each form sent back with its errors: the summary, the marked fields and their messages.
        def clear_the_address():
            for name in ("Add1", "Town"):
                self.browser.find_element(By.NAME, name).clear()
            self.browser.find_element(By.ID, "Telephone").send_keys("abc")
        forms = (("/members/new", clear_the_address, "save"), ("/organisations/new", clear_the_address, "save"),
                 ("/address/edit?entity=INDIVIDUAL&sys=1&link=1",
                  lambda: [self.browser.find_element(By.NAME, n).clear() for n in ("Add1", "Town")], "save"),
                 ("/mailmerge/", lambda: None, "preview"))  # no recipient picked
        for path, fill, button in forms:
            with self.subTest(path=path):
                self.open(path)
                fill()
                self.browser.find_element(By.ID, button).click()
                harness.wait_for(lambda: self.browser.find_elements(By.ID, "error-summary"))
                self.assertTrue(self.browser.title.startswith("Error: "), self.browser.title)
                self.check(path + " (failed)")


def main():
    global TARNBECK, AXE_SOURCE, REPORT_ONLY
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarnbeck", required=True)
    parser.add_argument("--axe-dir", required=True)
    parser.add_argument("--report", action="store_true")
    args, rest = parser.parse_known_args()
    TARNBECK = os.path.abspath(args.tarnbeck)
    REPORT_ONLY = args.report
    if not harness.browser_available():
        print("chromium or chromedriver is not installed: skipped")
        return SKIP
    AXE_SOURCE, reason = install_axe(os.path.abspath(args.axe_dir))
    if not AXE_SOURCE:
        print(reason + ": skipped")
        return SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
