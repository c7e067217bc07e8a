"""Starts the demo site on a free loopback port over a fresh demo database, and a headless Chromium
driven by Selenium. Used by the browser tests and by scripts/screenshots."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import sqlite3
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


def browser_available():
    return os.path.exists(CHROMEDRIVER) and os.path.exists(CHROMIUM)


class DemoSite:
    """`tarnbeck serve` over a new demo database in a temporary directory; stop() ends both."""

    def __init__(self, tarnbeck, extra_env=None):
        self.dir = tempfile.mkdtemp(prefix="tarnbeck-site-")
        self.db = os.path.join(self.dir, "demo.db")
        subprocess.run([tarnbeck, "db", "init", self.db, "--demo"], check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ)
        env.update(extra_env or {})
        # Settings come only from the environment given here, not from a tarnbeck.conf nearby.
        env.setdefault("TARNBECK_SETTINGS_FILE", os.devnull)
        self.log = open(os.path.join(self.dir, "serve.log"), "w+")
        self.process = subprocess.Popen([tarnbeck, "serve", "--db", self.db, "--port", "0"], stdout=subprocess.PIPE,
                                        stderr=self.log, env=env, text=True, cwd=self.dir)
        line = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.stop()
            raise RuntimeError("the site did not start: " + line + self.log_text())
        self.port = int(match.group(1))
        self.url = "http://127.0.0.1:%d" % self.port

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def new_browser(width=1200, height=900, downloads=None):
    options = webdriver.ChromeOptions()
    if downloads:
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.implicitly_wait(0)
    return driver


def wait_for(predicate, timeout=10.0):
    """Waits until predicate() is true (an element of a page being replaced counts as not yet);
    returns its value or raises AssertionError."""
    end = time.time() + timeout
    while True:
        try:
            value = predicate()
        except (StaleElementReferenceException, NoSuchElementException):
            value = None  # the page is being replaced
        if value:
            return value
        if time.time() > end:
            raise AssertionError("timed out waiting")
        time.sleep(0.05)


class SiteCase(unittest.TestCase):
    """A browser test of the demo site: every test gets a fresh database and server, so that no test
    depends on another's rows, and fails if the server logged an incident. A subclass makes
    `browser` in its setUpClass; the test program sets `tarnbeck` from its --tarnbeck."""

    tarnbeck = None
    browser = None

    def setUp(self):
        self.site = DemoSite(self.tarnbeck)
        self.browser.delete_all_cookies()

    def tearDown(self):
        log = self.site.log_text()
        self.site.stop()
        self.assertNotIn("incident", log)

    def rows(self, sql, *args):
        with sqlite3.connect(self.site.db) as db:
            # The schema's text columns compare by the library's collation; an approximation serves here.
            db.create_collation("TB_NOCASE", lambda a, b: (a.casefold() > b.casefold()) - (a.casefold() < b.casefold()))
            return db.execute(sql, args).fetchall()

    def open(self, path):
        self.browser.get(self.site.url + path)

    def field(self, name):
        return self.browser.find_element(By.NAME, name)

    def type_into(self, name, text):
        element = self.field(name)
        element.clear()
        element.send_keys(text)

    def text_of(self, css):
        return self.browser.find_element(By.CSS_SELECTOR, css).text
