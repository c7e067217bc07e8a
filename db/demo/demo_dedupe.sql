-- Demo data, duplicate search: people who look like members already there, as a join page meets
-- them. Runs after demo.sql; keys start at 101, clear of the rows of demo.sql and the other demo files.
--
-- - Edwin Marable (101): one "r" short of member 1's surname, at a house in member 1's postcode.
-- - Tamsin Hollowell (102): member 2's name again at member 2's postcode: a search finds two members.
-- - Oswyn Bracklow (103): member 5's postcode written in lower case, which compares equal; his only
--   e-mail row is a web address (type WWWS) that the search does not count.
-- - Idris Kellaway (104): home and postal addresses in one postcode and the same address twice among
--   his e-mails: a search finds him through two rows, and counts one member.
INSERT INTO individual (individual_ref, individual_status, title, forenames, initials, surname, honours, known_as,
                        salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas,
                        exclude_direct_m, type, ni_number) VALUES
  (101, 51, 'Mr', 'Edwin', 'E', 'Marable', NULL, 'Edwin', 'Mr Marable', 'Mr E Marable',
   '1971-09-03 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, NULL),
  (102, 51, 'Mrs', 'Tamsin', 'T', 'Hollowell', NULL, 'Tamsin', 'Mrs Hollowell', 'Mrs T Hollowell',
   '1979-03-22 00:00:00', 'F', NULL, NULL, NULL, NULL, NULL, NULL),
  (103, 53, 'Mr', 'Oswyn', 'O', 'Bracklow', NULL, 'Oswyn', 'Mr Bracklow', 'Mr O Bracklow',
   '2002-05-11 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, NULL),
  (104, 51, 'Mr', 'Idris', 'I', 'Kellaway', 'MRICS', 'Idris', 'Mr Kellaway', 'Mr I Kellaway MRICS',
   '1964-12-01 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO location (location_ref, display_name, building_number, building_name, address1, address2, address3,
                      town, county, postcode, country, country_ref, region1, region2) VALUES
  (101, 'Orchard Row, Ashby Carrow, FELLSHIRE', '14', NULL, 'Orchard Row', NULL, NULL, 'Ashby Carrow', 'Fellshire',
   'ZZ1 4AB', 'United Kingdom', 44, NULL, NULL),
  (102, 'Mill Lane, Wendlebury Magna, MARSHIRE', NULL, 'Mill Cottage', 'Mill Lane', 'Lower Wendle', NULL,
   'Wendlebury Magna', 'Marshire', 'ZZ3 7QD', 'United Kingdom', 44, NULL, NULL),
  (103, 'Chapel Street, Kirkhallow, FELLSHIRE', '17', NULL, 'Chapel Street', NULL, NULL, 'Kirkhallow', 'Fellshire',
   'zz2 4nw', 'United Kingdom', 44, NULL, NULL),
  (104, 'Tanners Yard, Fellgate, FELLSHIRE', '2', NULL, 'Tanners Yard', NULL, NULL, 'Fellgate', 'Fellshire',
   'ZZ4 2KW', 'United Kingdom', 44, NULL, NULL),
  (105, 'Tanners Yard, Fellgate, FELLSHIRE', NULL, 'The Counting House', 'Tanners Yard', NULL, NULL, 'Fellgate',
   'Fellshire', 'ZZ4 2KW', 'United Kingdom', 44, NULL, NULL);

INSERT INTO individual_loc (ind_loc_ref, individual_ref, differentiator, type, location_ref, valid_from, valid_to,
                            main_location, edit_link, comments) VALUES
  (101, 101, '', 1, 101, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (102, 102, '', 1, 102, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (103, 103, '', 1, 103, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (104, 104, '', 1, 104, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (105, 104, 'Post room', 3, 105, '2024-06-01 00:00:00', NULL, NULL, 1, NULL);

INSERT INTO member (member_ref, individual_ref, organisation_ref, account_name, invoice_location,
                    receipt_location) VALUES
  (101, 101, NULL, 'Mr E Marable', 101, 101),
  (102, 102, NULL, 'Mrs T Hollowell', 102, 102),
  (103, 103, NULL, 'Mr O Bracklow', 103, 103),
  (104, 104, NULL, 'Mr I Kellaway MRICS', 104, 105);

INSERT INTO email (email_ref, individual_ref, organisation_ref, contact_ref, type, email_address, main_email,
                   valid_from, valid_to) VALUES
  (101, 101, NULL, NULL, 21, 'edwin.marable@example.org', 'Y', NULL, NULL),
  (102, 102, NULL, NULL, 21, 'tamsin.hollowell@example.com', 'Y', NULL, NULL),
  (103, 103, NULL, NULL, 24, 'oswin.bracklow@example.org', 'N', NULL, NULL),
  (104, 104, NULL, NULL, 21, 'idris.kellaway@example.net', 'Y', NULL, NULL),
  (105, 104, NULL, NULL, 22, 'idris.kellaway@example.net', 'N', NULL, NULL);
