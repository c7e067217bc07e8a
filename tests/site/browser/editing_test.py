"""Keeping a record right in a real browser: headless Chromium through Selenium against `tarnbeck serve`
on a free loopback port. Each flow is read back from the database file. Run:
editing_test.py --tarnbeck PATH/TO/tarnbeck"""

import argparse
import os
import re
import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

import harness

SKIP = 77  # ctest's skip code when no browser is installed


class EditingInBrowserTest(harness.SiteCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = harness.new_browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def click(self, css):
        self.browser.find_element(By.CSS_SELECTOR, css).click()

    def saved(self, what):
        harness.wait_for(lambda: "saved=" + what in self.browser.current_url)

    def summary(self):
        harness.wait_for(lambda: self.browser.find_elements(By.ID, "error-summary"))
        return [li.text for li in self.browser.find_elements(By.CSS_SELECTOR, "#error-summary li")]

    def changes(self):
        return [[td.text for td in row.find_elements(By.TAG_NAME, "td")]
                for row in self.browser.find_elements(By.CSS_SELECTOR, "#changes tr")[1:]]

    def test_personal_details_edited_after_a_failed_save(self):
        self.open("/members/view?id=2")
        self.click("#edit-details")
        harness.wait_for(lambda: self.text_of("h1") == "Edit personal details")
        self.type_into("Surname", "")
        self.type_into("Honours", "MSc")
        self.click("#save")
        self.assertEqual(self.summary(), ["Enter the surname."])
        self.assertTrue(self.browser.title.startswith("Error: "), self.browser.title)
        self.assertEqual(self.browser.switch_to.active_element.get_attribute("id"), "error-summary")
        self.assertEqual(self.field("Honours").get_attribute("value"), "MSc")  # what was typed is kept
        # The library's row marks the field, its message beside it (AccessibleForms is on in the demo site).
        self.assertEqual(self.field("Surname").get_attribute("aria-invalid"), "true")
        self.assertEqual(self.text_of("#" + self.field("Surname").get_attribute("aria-describedby")),
                         "Enter the surname.")
        self.assertEqual(self.rows("SELECT surname, honours FROM individual WHERE individual_ref = 2"),
                         [("Hollowell", "BSc")])
        # The summary's entry leads to its field.
        self.click("#error-summary a")
        self.assertEqual(self.browser.switch_to.active_element.get_attribute("id"), "Surname")
        self.type_into("Surname", "Ashdown")
        self.type_into("DOB", "03-Nov-1975")
        self.click("#save")
        self.saved("details")
        self.assertEqual(self.text_of("#notice"), "The details were saved.")
        self.assertEqual(self.text_of("h1"), "Mrs Tamsin Ashdown MSc")
        self.assertEqual(self.rows("SELECT surname, honours, salutation, label_name, date_of_birth FROM individual "
                                   "WHERE individual_ref = 2"),
                         [("Ashdown", "MSc", "Mrs Ashdown", "Mrs T Ashdown MSc", "1975-11-03 00:00:00")])
        change = self.changes()[0]
        self.assertEqual(change[1:4], ["-", "details changed",
                                       "Surname: Hollowell; Honours: BSc; Salutation: Mrs Hollowell; Label name: Mrs T "
                                       "Hollowell BSc; Date of birth: 02-Nov-1975; Account name: Mrs T Hollowell BSc; "
                                       "Contact display name: Mrs T Hollowell BSc"])
        self.assertEqual(self.rows("SELECT display_name FROM contact WHERE individual_ref = 2"),
                         [("Mrs T Ashdown MSc",)])

    def test_organisation_details_edited(self):
        self.open("/organisations/view?id=3")
        self.click("#edit-details")
        harness.wait_for(lambda: self.text_of("h1") == "Edit organisation details")
        self.type_into("CompanyName", "Hollin Vale Council")
        Select(self.field("OrgStatus")).select_by_visible_text("Active")
        self.click("#save")
        self.saved("details")
        self.assertEqual(self.text_of("h1"), "Hollin Vale Council")
        self.assertEqual(self.rows("SELECT company_name, status FROM organisation WHERE organisation_ref = 3"),
                         [("Hollin Vale Council", 36)])
        self.assertEqual(self.changes()[0][2], "details changed")

    def test_a_telephone_added_made_main_and_removed(self):
        self.open("/members/view?id=2")
        self.browser.find_element(By.LINK_TEXT, "Add a telephone number").click()
        harness.wait_for(lambda: self.text_of("h1") == "New telephone number")
        self.type_into("TelephoneStd", "07700")
        self.type_into("Telephone", "abc")
        Select(self.field("TelType")).select_by_visible_text("Mobile")
        self.click("#save")
        self.assertEqual(self.summary(), ["Enter the telephone number in digits; spaces, + and brackets may be used."])
        self.assertEqual(self.field("Telephone").get_attribute("value"), "abc")
        self.assertEqual(self.field("TelephoneStd").get_attribute("value"), "07700")
        self.type_into("Telephone", "900 222")
        self.click("#save")
        self.saved("telephone")
        [(ref,)] = self.rows("SELECT telephone_ref FROM telephone WHERE individual_ref = 2 AND number = '900 222'")
        row = "#telephones tr[data-telephone='%d']" % ref
        self.assertEqual([td.text for td in self.browser.find_elements(By.CSS_SELECTOR, row + " td")][:4],
                         ["Mobile", "07700 900 222", "", ""])
        self.browser.find_element(By.CSS_SELECTOR, row + " button").click()  # Make main
        self.saved("telephone")
        self.assertEqual(self.rows("SELECT telephone_ref, main_number FROM telephone WHERE individual_ref = 2 "
                                   "ORDER BY telephone_ref"), [(7, "N"), (ref, "Y")])
        self.browser.find_element(By.CSS_SELECTOR, "#telephones tr[data-telephone='7'] a").click()
        harness.wait_for(lambda: self.text_of("h1") == "Edit a telephone number")
        self.click("#remove")
        self.saved("telephone-removed")
        self.assertEqual(self.text_of("#notice"), "The telephone number was removed.")
        self.assertFalse(self.browser.find_elements(By.CSS_SELECTOR, "#telephones tr[data-telephone='7']"))
        self.assertEqual(self.rows("SELECT valid_to IS NOT NULL FROM telephone WHERE telephone_ref = 7"), [(1,)])
        self.assertEqual([change[2] for change in self.changes()],
                         ["telephone removed", "telephone made main", "telephone added"])

    def test_an_email_changed_and_a_second_made_main(self):
        self.open("/members/view?id=3")
        self.browser.find_element(By.CSS_SELECTOR, "#emails tr[data-email='4'] a").click()
        harness.wait_for(lambda: self.text_of("h1") == "Edit an e-mail address")
        self.type_into("Email", "nia.coldridge@example")
        self.click("#save")
        self.assertEqual(self.summary(), ["Enter the e-mail address in the form name@example.org."])
        self.type_into("Email", "nia@coldridge.example.net")
        self.click("#save")
        self.saved("email")
        self.browser.find_element(By.LINK_TEXT, "Add an e-mail address").click()
        harness.wait_for(lambda: self.text_of("h1") == "New e-mail address")
        self.type_into("Email", "n.coldridge@fellgate.example.com")
        Select(self.field("EmailType")).select_by_visible_text("Work e-mail")
        self.click("#save")
        self.saved("email")
        [(ref,)] = self.rows("SELECT email_ref FROM email WHERE email_address = 'n.coldridge@fellgate.example.com'")
        self.browser.find_element(By.CSS_SELECTOR, "#emails tr[data-email='%d'] button" % ref).click()
        self.saved("email")
        self.assertEqual(self.rows("SELECT email_address, main_email FROM email WHERE individual_ref = 3 "
                                   "ORDER BY email_ref"),
                         [("nia@coldridge.example.net", "N"), ("n.coldridge@fellgate.example.com", "Y")])

    def test_a_contacts_own_number_added_from_its_organisation(self):
        self.open("/organisations/view?id=1")
        self.browser.find_element(By.CSS_SELECTOR, "#contacts a[href='/contacts/view?contact=1']").click()
        harness.wait_for(lambda: self.text_of("h1") == "Mr Edwin James Marrable at Brackenridge Surveys Ltd")
        self.browser.find_element(By.LINK_TEXT, "Add a telephone number").click()
        harness.wait_for(lambda: self.text_of("h1") == "New telephone number")
        self.type_into("TelephoneStd", "01632")
        self.type_into("Telephone", "960 530")
        self.click("#save")
        self.saved("telephone")
        self.assertEqual(self.text_of("#notice"), "The telephone number was saved.")
        [(ref,)] = self.rows("SELECT telephone_ref FROM telephone WHERE Contact_Ref = 1 AND number = '960 530'")
        self.assertEqual([td.text for td in self.browser.find_elements(
            By.CSS_SELECTOR, "#telephones tr[data-telephone='%d'] td" % ref)][:4],
            ["Work telephone", "01632 960 530", "", "yes"])
        # The contact's first main number: the organisation's and the person's keep their main marks.
        self.assertEqual(self.rows("SELECT individual_ref, organisation_ref, type, main_number FROM telephone "
                                   "WHERE telephone_ref = ?", ref), [(None, 1, 15, "Y")])
        self.assertEqual(self.rows("SELECT telephone_ref FROM telephone WHERE main_number = 'Y' AND "
                                   "(organisation_ref = 1 OR individual_ref = 1) ORDER BY telephone_ref"),
                         [(1,), (3,), (4,), (5,), (ref,)])
        self.assertEqual([change[2] for change in self.changes()], ["telephone added"])

    def test_a_contact_found_by_name_added_and_ended(self):
        self.open("/organisations/view?id=2")
        self.type_into("q", "trev")
        self.click("#find-contact")
        harness.wait_for(lambda: self.browser.find_elements(By.ID, "found"))
        self.browser.find_element(By.LINK_TEXT, "Miss Elowen Treveal").click()
        harness.wait_for(lambda: self.browser.find_elements(By.ID, "ContactForm"))
        start = self.field("start").get_attribute("value")
        self.assertRegex(start, r"^\d{2}-[A-Z][a-z]{2}-\d{4}$")  # today's date, filled in
        self.type_into("job", "Surveyor")
        Select(self.field("type")).select_by_visible_text("Employee")
        self.click("#add-contact")
        self.saved("contact")
        self.assertIn("Miss E Treveal", self.text_of("#contacts"))
        [(ref, valid_from)] = self.rows("SELECT contact_ref, valid_from FROM contact WHERE organisation_ref = 2 AND "
                                        "individual_ref = 6")
        self.assertEqual(valid_from[:10], self.rows("SELECT date('now', 'localtime')")[0][0])
        self.browser.find_element(By.CSS_SELECTOR, "#contacts a[href='/contacts/end?contact=%d']" % ref).click()
        harness.wait_for(lambda: self.browser.find_elements(By.ID, "EndContact"))
        self.assertEqual(self.field("end").get_attribute("value"), start)
        self.click("#end-contact")
        self.saved("contact-ended")
        self.assertEqual(self.text_of("#notice"), "The contact link was ended.")
        self.assertEqual(self.rows("SELECT valid_to IS NOT NULL FROM contact WHERE contact_ref = ?", ref), [(1,)])
        self.assertEqual([change[2] for change in self.changes()][:2], ["contact ended", "contact added"])
        self.open("/members/view?id=6")
        self.assertEqual([change[2] for change in self.changes()][:2], ["contact ended", "contact added"])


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
