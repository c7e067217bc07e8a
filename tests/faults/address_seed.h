// The rows the address members' fault sweeps work on: owners, links, lookups and a telephone number
// (keys given explicitly; an engine with identity sequences moves them past these keys itself).
#ifndef TARNBECK_TESTS_FAULTS_ADDRESS_SEED_H_
#define TARNBECK_TESTS_FAULTS_ADDRESS_SEED_H_

namespace tarnbeck::testing {

// Seeds one small world in which a single location, 5, is shared by three main, editable links: 7
// for individual 1, 8 for organisation 1 and 9 for contact 1. Owners and lookups go in before the
// rows that refer to them, and contact 1 ties individual 2 to organisation 1. Individual 2 has no
// address link, so adding a first address can be tried on it. The keys are quoted in the test
// arguments and in expected SQL such as "cont_loc_ref = 9", so changing a key here means changing
// it there too.
inline constexpr char kAddressSeed[] = R"sql(
INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (1, 'CTRY'), (2, 'TELT');
INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc)
  VALUES (10, 1, 'UK', 'United Kingdom'), (20, 2, 'TEL', 'Telephone'), (21, 2, 'FAX', 'Fax');
INSERT INTO individual (individual_ref, surname, label_name) VALUES (1, 'Smith', 'Mr Smith'), (2, 'Jones', 'Ms Jones');
INSERT INTO organisation (organisation_ref, company_name) VALUES (1, 'Acme Ltd');
INSERT INTO member (member_ref, individual_ref, account_name) VALUES (1, 1, 'acct');
INSERT INTO member (member_ref, organisation_ref, account_name) VALUES (2, 1, 'org');
INSERT INTO contact (contact_ref, organisation_ref, individual_ref, main_contact) VALUES (1, 1, 2, 'Y');
INSERT INTO location (location_ref, display_name, address1, town) VALUES (5, '1 High St, Leeds', '1 High St', 'Leeds');
INSERT INTO individual_loc (ind_loc_ref, individual_ref, type, location_ref, main_location, edit_link)
  VALUES (7, 1, 3, 5, 'Y', 1);
INSERT INTO organisation_loc (org_loc_ref, organisation_ref, type, location_ref, main_location, edit_link)
  VALUES (8, 1, 3, 5, 'Y', 1);
INSERT INTO contact_loc (cont_loc_ref, contact_ref, type, location_ref, main_location, edit_link)
  VALUES (9, 1, 3, 5, 'Y', 1);
INSERT INTO telephone (telephone_ref, individual_ref, type, number, main_number) VALUES (1, 1, 20, '111', 'Y');
INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Label', '<Title> <Surname>');
)sql";

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_FAULTS_ADDRESS_SEED_H_
