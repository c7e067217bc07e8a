"""The demo site in a real browser: headless Chromium through Selenium against `tarnbeck serve` on a
free loopback port. Run: site_browser_test.py --tarnbeck PATH/TO/tarnbeck"""

import argparse
import glob
import shutil
import tempfile
import os
import sqlite3
import sys
import unittest
import urllib.request

import docx
import html5lib
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

import harness

SKIP = 77  # ctest's skip code when no browser is installed


class SiteInBrowserTest(harness.SiteCase):
    @classmethod
    def setUpClass(cls):
        cls.downloads = tempfile.mkdtemp(prefix="tarnbeck-downloads-")
        cls.browser = harness.new_browser(downloads=cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.downloads, ignore_errors=True)

    def fetch(self, path):
        try:
            return urllib.request.urlopen(self.site.url + path).read()
        except urllib.error.HTTPError as error:
            return error.read()

    def test_pages_are_well_formed_html(self):
        # The site's own pages parse without a single error.
        strict = html5lib.HTMLParser(strict=True)
        for path in ("/members/search?surname=Marrable", "/members/search?town=kirk&sort=number",
                     "/organisations/search?name=fell", "/members/view?id=1", "/organisations/view?id=1",
                     "/no/such/page"):
            with self.subTest(path=path):
                strict.parse(self.fetch(path))
        # The library's form rows put hidden fields between the rows of a table, which HTML tolerates
        # (the parser moves them): every field must still belong to the page's form.
        for path, form_id in (("/address/edit?entity=INDIVIDUAL&sys=1&link=1", "AddressForm"),
                              ("/members/new", "NewMember"), ("/organisations/new", "NewOrganisation")):
            with self.subTest(path=path):
                document = html5lib.parse(self.fetch(path), namespaceHTMLElements=False)
                names = {e.get("name") for e in document.iter() if e.tag in ("input", "select", "textarea")}
                for name in ("Add1", "Town", "Postcode", "Cref", "LocType", "main_loc", "Comm", "EntityType",
                             "SysRef", "LocRef", "AddValidate", "_token"):
                    self.assertIn(name, names)
                self.browser.get(self.site.url + path)
                owned = self.browser.execute_script(
                    "var f = document.getElementById(arguments[0]), names = [];"
                    "for (var i = 0; i < f.elements.length; i++) { names.push(f.elements[i].name); }"
                    "return names;", form_id)
                self.assertEqual(sorted(names - {None, ""}), sorted(set(owned) - {""}))

    def test_find_members_page_by_page_and_an_organisation(self):
        with sqlite3.connect(self.site.db) as db:
            # ASCII names only: the approximation of the collation orders them as the library's does.
            db.create_collation("TB_NOCASE", lambda a, b: (a.casefold() > b.casefold()) - (a.casefold() < b.casefold()))
            db.executemany("INSERT INTO individual (individual_ref, individual_status, forenames, surname) "
                           "VALUES (?, 51, ?, 'Pagefield')", [(300 + i, "A%02d" % i) for i in range(1, 31)])
        self.open("/members/search")
        self.type_into("surname", "pagef")
        self.browser.find_element(By.CSS_SELECTOR, "#search button").click()
        harness.wait_for(lambda: "surname=pagef" in self.browser.current_url)
        self.assertEqual(self.text_of("#count"), "30 members match; 1 to 25 shown.")
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#results tr.no-membership")), 25)
        self.browser.find_element(By.LINK_TEXT, "Next").click()
        harness.wait_for(lambda: "page=2" in self.browser.current_url)
        self.assertEqual([a.text for a in self.browser.find_elements(By.CSS_SELECTOR, "#results a")],
                         ["A%02d Pagefield" % i for i in range(26, 31)])
        self.assertEqual(self.field("surname").get_attribute("value"), "pagef")
        self.assertEqual(self.text_of("nav a[aria-current=page]"), "Find a member")
        self.browser.find_element(By.LINK_TEXT, "Organisations").click()
        self.assertEqual(self.text_of("nav a[aria-current=page]"), "Organisations")
        self.type_into("name", "fell")
        self.browser.find_element(By.CSS_SELECTOR, "#search button").click()
        harness.wait_for(lambda: "name=fell" in self.browser.current_url)
        self.assertEqual([td.text for td in self.browser.find_elements(By.CSS_SELECTOR, "#results td")],
                         ["Fellgate Mapping Partnership", "8", "Active", "Fellgate", "ZZ5 2LP"])
        self.browser.find_element(By.LINK_TEXT, "Fellgate Mapping Partnership").click()
        self.assertEqual(self.text_of("h1"), "Fellgate Mapping Partnership")
        self.assertEqual(self.text_of("nav a.current"), "Organisations")

    def test_pages_reflow_at_375_pixels(self):
        self.browser.set_window_size(375, 800)
        try:
            for path in ("/members/search?surname=mar", "/members/view?id=1", "/organisations/view?id=1",
                         "/members/new", "/organisations/new", "/address/edit?entity=INDIVIDUAL&sys=1&link=1",
                         "/members/edit?id=1", "/mailmerge/?group=3"):
                with self.subTest(path=path):
                    self.open(path)
                    width = self.browser.execute_script("return document.documentElement.scrollWidth")
                    inner = self.browser.execute_script("return window.innerWidth")
                    self.assertLessEqual(width, inner)
        finally:
            self.browser.set_window_size(1200, 900)

    def test_forms_fit_a_1280_pixel_window(self):
        self.browser.set_window_size(1280, 900)
        try:
            for path in ("/members/new", "/organisations/new", "/address/edit?entity=INDIVIDUAL&sys=1&link=1"):
                with self.subTest(path=path):
                    self.open(path)
                    width = self.browser.execute_script("return document.documentElement.scrollWidth")
                    inner = self.browser.execute_script("return window.innerWidth")
                    self.assertLessEqual(width, inner)
        finally:
            self.browser.set_window_size(1200, 900)

    def test_create_a_member_through_the_forms(self):
        self.open("/members/search")
        self.browser.find_element(By.LINK_TEXT, "New member").click()
        for name, text in (("Title", "Dr"), ("Forename", "Wenna Ruth"), ("Surname", "Tregarthen"),
                           ("DOB", "14-Jul-1982"), ("Email", "wenna@example.org"), ("TelephoneStd", "01632"),
                           ("Telephone", "960444"), ("Add1", "8 Kingfisher Walk"), ("Town", "Hollin Vale"),
                           ("County", "Marshire"), ("Postcode", "ZZ7 5KW")):
            self.type_into(name, text)
        self.browser.find_element(By.CSS_SELECTOR, "input[name=Gender][value=F]").click()
        Select(self.field("Status")).select_by_visible_text("Current member")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: "id=" in self.browser.current_url and "saved=member" in self.browser.current_url)
        self.assertEqual(self.text_of("h1"), "Dr Wenna Ruth Tregarthen")
        self.assertEqual(self.text_of("#notice"), "The new member was saved.")
        address = self.browser.find_elements(By.CSS_SELECTOR, "#addresses tr.current td")
        self.assertEqual(address[0].text, "Home address")
        self.assertIn("8 Kingfisher Walk\nHollin Vale\nMarshire\nZZ7 5KW\nUnited Kingdom", address[2].text)
        self.assertEqual([td.text for td in self.browser.find_elements(By.CSS_SELECTOR, "#telephones tr td")][:2],
                         ["Telephone", "01632 960444"])
        self.assertEqual([td.text for td in self.browser.find_elements(By.CSS_SELECTOR, "#emails tr td")],
                         ["Personal e-mail", "wenna@example.org", "yes", "Edit"])
        self.assertEqual(self.rows("SELECT surname, gender, date_of_birth FROM individual WHERE forenames = ?",
                                   "Wenna Ruth"), [("Tregarthen", "F", "1982-07-14 00:00:00")])

    def test_create_an_organisation_through_the_form(self):
        self.open("/members/search")
        self.browser.find_element(By.LINK_TEXT, "New organisation").click()
        for name, text in (("CompanyName", "Kestrel Rise Partners"), ("TradingAs", "Kestrel Rise"),
                           ("Email", "office@kestrel.example.org"), ("TelephoneStd", "01632"),
                           ("Telephone", "960321"), ("Add1", "2 Kestrel Rise"), ("Town", "Kirkhallow"),
                           ("Postcode", "ZZ2 4KR")):
            self.type_into(name, text)
        Select(self.field("OrgType")).select_by_visible_text("Partnership")
        Select(self.field("TelephoneType")).select_by_visible_text("Work telephone")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: "saved=organisation" in self.browser.current_url)
        self.assertEqual(self.text_of("h1"), "Kestrel Rise Partners")
        self.assertEqual(self.text_of("#notice"), "The new organisation was saved.")
        self.assertIn("2 Kestrel Rise\nKirkhallow\nZZ2 4KR\nUnited Kingdom", self.text_of("#addresses tr.current"))
        ref = int(self.browser.current_url.split("id=")[1].split("&")[0])
        self.assertEqual(self.rows("SELECT company_name, trading_as, type, status FROM organisation "
                                   "WHERE organisation_ref = ?", ref),
                         [("Kestrel Rise Partners", "Kestrel Rise", 32, 36)])
        self.assertEqual(self.rows("SELECT account_name FROM member WHERE organisation_ref = ?", ref),
                         [("Kestrel Rise Partners",)])
        self.assertEqual(self.rows("SELECT l.address1, l.postcode, k.type, k.main_location FROM organisation_loc k "
                                   "JOIN location l ON l.location_ref = k.location_ref WHERE k.organisation_ref = ?",
                                   ref), [("2 Kestrel Rise", "ZZ2 4KR", 2, "Y")])
        self.assertEqual(self.rows("SELECT type, std_code, number, main_number FROM telephone "
                                   "WHERE organisation_ref = ?", ref), [(15, "01632", "960321", "Y")])
        self.assertEqual(self.rows("SELECT email_address, main_email FROM email WHERE organisation_ref = ?", ref),
                         [("office@kestrel.example.org", "Y")])

    def test_a_contacts_address_from_its_organisation(self):
        self.open("/organisations/view?id=3")
        self.browser.find_element(By.CSS_SELECTOR, "#contacts a[href*='entity=CONTACT&sys=5&']").click()
        harness.wait_for(lambda: self.text_of("h1") == "Edit an address")
        self.type_into("Add2", "Second floor")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: "saved=address" in self.browser.current_url)
        self.assertIn("/organisations/view?id=3", self.browser.current_url)
        self.assertEqual(self.rows("SELECT l.address2 FROM contact_loc k JOIN location l ON "
                                   "l.location_ref = k.location_ref WHERE k.contact_ref = 5 AND k.valid_to IS NULL"),
                         [("Second floor",)])

    def test_amend_addresses_replaced_then_in_place(self):
        # Link 3 shares the firm's office (edit_link 0): a change makes a new location, the old link closes.
        self.open("/members/view?id=1")
        self.browser.find_element(By.CSS_SELECTOR, "tr[data-link='3'] a").click()
        self.type_into("Add1", "6 Quay Street")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: "saved=address" in self.browser.current_url)
        self.assertEqual(self.rows("SELECT valid_to IS NOT NULL FROM individual_loc WHERE ind_loc_ref = 3"), [(1,)])
        new = self.rows("SELECT k.ind_loc_ref, l.address1 FROM individual_loc k JOIN location l ON "
                        "l.location_ref = k.location_ref WHERE k.individual_ref = 1 AND k.valid_to IS NULL "
                        "ORDER BY k.ind_loc_ref")
        self.assertEqual([address for _, address in new], ["Orchard Row", "6 Quay Street"])
        self.assertEqual(self.rows("SELECT address1 FROM location WHERE location_ref = 3"), [("Quay Street",)])
        closed = self.browser.find_element(By.CSS_SELECTOR, "tr.closed[data-link='3']")
        self.assertIn("Quay Street", closed.text)
        # The home address (link 1) is corrected in place.
        self.browser.find_element(By.CSS_SELECTOR, "tr[data-link='1'] a").click()
        self.type_into("Postcode", "ZZ1 4AD")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: "saved=address" in self.browser.current_url)
        self.assertEqual(self.rows("SELECT postcode FROM location WHERE location_ref = 1"), [("ZZ1 4AD",)])
        self.assertEqual(self.rows("SELECT count(*), count(valid_to) FROM individual_loc WHERE individual_ref = 1"),
                         [(4, 2)])
        self.assertIn("ZZ1 4AD", self.text_of("tr[data-link='1']"))

    def test_empty_mandatory_field_shows_the_messages(self):
        self.open("/address/edit?entity=INDIVIDUAL&sys=2&link=4")
        self.type_into("Town", "")
        self.type_into("Add1", "")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: self.browser.find_elements(By.ID, "error-summary"))
        self.assertEqual([li.text for li in self.browser.find_elements(By.CSS_SELECTOR, "#error-summary li")],
                         ["Address is a mandatory field.", "Town is a mandatory field."])
        # The title says so, focus is on the summary, and each field is marked with its message beside it.
        self.assertTrue(self.browser.title.startswith("Error: "), self.browser.title)
        self.assertEqual(self.browser.switch_to.active_element.get_attribute("id"), "error-summary")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#error-summary a[href='#Town']").text,
                         "Town is a mandatory field.")
        self.assertEqual(self.field("Town").get_attribute("aria-invalid"), "true")
        self.assertEqual(self.text_of("#" + self.field("Town").get_attribute("aria-describedby")),
                         "Town is a mandatory field.")
        self.assertEqual(self.field("Postcode").get_attribute("value"), "ZZ3 7QD")
        self.assertEqual(self.rows("SELECT address1, town FROM location WHERE location_ref = 2"),
                         [("Mill Lane", "Wendlebury Magna")])

    def test_postcode_look_up_fills_the_form(self):
        self.open("/address/edit?entity=INDIVIDUAL&sys=6&link=0")
        self.type_into("Postcode", "zz2 1hx")
        self.browser.find_element(By.ID, "PafButton").click()
        results = harness.wait_for(lambda: self.browser.find_elements(By.ID, "PafResults"))
        Select(results[0]).select_by_index(1)
        self.assertEqual(self.field("Add1").get_attribute("value"), "4 Quay Street")
        self.assertEqual(self.field("Town").get_attribute("value"), "Kirkhallow")
        self.assertEqual(self.field("Postcode").get_attribute("value"), "ZZ2 1HX")
        self.assertEqual(Select(self.field("Cref")).first_selected_option.text, "United Kingdom")
        # The form images load.
        for image in ("/custom/tickbox_on.gif", "/custom/padlock.gif"):
            self.assertTrue(self.browser.execute_async_script(
                "var done = arguments[arguments.length - 1]; var i = new Image();"
                "i.onload = function () { done(i.naturalWidth === 13); }; i.onerror = function () { done(false); };"
                "i.src = arguments[0];", image))

    def test_preview_a_merge(self):
        self.open("/mailmerge/?group=1")
        text = self.field("text")
        text.clear()
        text.send_keys("Dear ")
        Select(self.browser.find_element(By.ID, "MergeFields")).select_by_value("[Salutation]")
        self.browser.find_element(By.ID, "insert").click()
        text.send_keys(", your number is [MemberNo].")
        for ref in ("1", "4"):
            self.browser.find_element(By.CSS_SELECTOR, "input[name=to][value='%s']" % ref).click()
        self.type_into("subject", "Renewal for [Salutation]")
        self.browser.find_element(By.ID, "preview").click()
        harness.wait_for(lambda: self.browser.find_elements(By.CSS_SELECTOR, "div.merged"))
        merged = {div.get_attribute("data-email"): (div.find_element(By.CSS_SELECTOR, "p.subject").text,
                                                    div.find_element(By.TAG_NAME, "pre").text)
                  for div in self.browser.find_elements(By.CSS_SELECTOR, "div.merged")}
        self.assertEqual(merged, {"1": ("Subject: Renewal for Mr Marrable", "Dear Mr Marrable, your number is 1."),
                                  "4": ("Subject: Renewal for Dr Coldridge", "Dear Dr Coldridge, your number is 3.")})

    def test_save_report_parameters_and_follow_the_render_link(self):
        self.open("/reports/")
        self.browser.find_element(By.LINK_TEXT, "Ashby Carrow members").click()
        self.type_into("p1", "Hollin Vale")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: "saved=1" in self.browser.current_url)
        self.assertEqual(self.field("p1").get_attribute("value"), "Hollin Vale")
        self.assertEqual(self.rows("SELECT p.parameter_value FROM report_page_instance_parameter x JOIN "
                                   "report_parameter p ON p.report_parameter_ref = x.report_parameter_ref WHERE "
                                   "x.report_page_instance_ref = 1 AND x.report_parameter_definition_ref = 1"),
                         [("Hollin Vale",)])
        # The render button renders what the form shows: it saves the changed values first.
        self.type_into("p1", "Fellgate")
        Select(self.field("p3")).select_by_visible_text("Yes")
        self.browser.find_element(By.ID, "render").click()
        harness.wait_for(lambda: self.text_of("h1") == "Report render")
        self.assertEqual(self.text_of("#verdict"), "Every check sum verifies (4 parameters).")
        values = dict(tuple(td.text for td in tr.find_elements(By.TAG_NAME, "td"))
                      for tr in self.browser.find_elements(By.CSS_SELECTOR, "#values tr")[1:])
        self.assertEqual(values["pTown"], "Fellgate")
        self.assertEqual(values["pLapsed"], "True")
        self.assertEqual(values["pSinceY"], "2018")

    def test_download_a_statement_and_open_it(self):
        self.open("/members/view?id=1")
        self.browser.find_element(By.LINK_TEXT, "download the statement").click()
        target = os.path.join(self.downloads, "cpd-statement-1.docx")
        harness.wait_for(lambda: os.path.exists(target) and not glob.glob(target + ".crdownload"), timeout=20)
        document = docx.Document(target)
        text = "\n".join(p.text for p in document.paragraphs)
        self.assertIn("Mr Edwin James Marrable", text)
        cells = [cell.text for table in document.tables for row in table.rows for cell in row.cells]
        for course in ("Boundary law update - Technical knowledge", "Drone survey safety - Health and safety",
                       "Client care workshop - Professional practice", "GIS data quality"):
            self.assertIn(course, cells)
        self.assertIn("Chartered Surveyor CPD Scheme", cells)

    def test_post_without_the_session_token_is_refused(self):
        self.open("/address/edit?entity=INDIVIDUAL&sys=1&link=1")
        self.type_into("Add1", "Forged Row")
        self.browser.execute_script("var t = document.querySelector('input[name=_token]'); t.parentNode.removeChild(t);")
        self.browser.find_element(By.ID, "save").click()
        harness.wait_for(lambda: self.text_of("h1") == "Refused")
        self.assertIn("did not come from this site", self.text_of("main"))
        self.assertEqual(self.rows("SELECT address1 FROM location WHERE location_ref = 1"), [("Orchard Row",)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarnbeck", required=True)
    args, rest = parser.parse_known_args()
    harness.SiteCase.tarnbeck = os.path.abspath(args.tarnbeck)
    if not harness.browser_available():
        print("chromium or chromedriver is not installed: skipped")
        return SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
