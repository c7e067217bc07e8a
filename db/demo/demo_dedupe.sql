-- Demo data, duplicate search: people who look like members already there, as a join page meets
-- them. Runs after demo.sql; keys continue after its rows.
--
-- - Edwin Marable (7): one "r" short of member 1's surname, at a house in member 1's postcode.
-- - Tamsin Hollowell (8): member 2's name again at member 2's postcode: a search finds two members.
-- - Oswyn Bracklow (9): member 5's postcode written in lower case, which compares equal; his only
--   e-mail row is a web address (type WWWS) that the search does not count.
-- - Idris Kellaway (10): home and postal addresses in one postcode and the same address twice among
--   his e-mails: a search finds him through two rows, and counts one member.
INSERT INTO individual (individual_ref, individual_status, title, forenames, initials, surname, honours, known_as,
                        salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas,
                        exclude_direct_m, type, ni_number) VALUES
  (7, 51, 'Mr', 'Edwin', 'E', 'Marable', NULL, 'Edwin', 'Mr Marable', 'Mr E Marable',
   '1971-09-03 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, NULL),
  (8, 51, 'Mrs', 'Tamsin', 'T', 'Hollowell', NULL, 'Tamsin', 'Mrs Hollowell', 'Mrs T Hollowell',
   '1979-03-22 00:00:00', 'F', NULL, NULL, NULL, NULL, NULL, NULL),
  (9, 53, 'Mr', 'Oswyn', 'O', 'Bracklow', NULL, 'Oswyn', 'Mr Bracklow', 'Mr O Bracklow',
   '2002-05-11 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, NULL),
  (10, 51, 'Mr', 'Idris', 'I', 'Kellaway', 'MRICS', 'Idris', 'Mr Kellaway', 'Mr I Kellaway MRICS',
   '1964-12-01 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO location (location_ref, display_name, building_number, building_name, address1, address2, address3,
                      town, county, postcode, country, country_ref, region1, region2) VALUES
  (11, 'Orchard Row, Ashby Carrow, FELLSHIRE', '14', NULL, 'Orchard Row', NULL, NULL, 'Ashby Carrow', 'Fellshire',
   'ZZ1 4AB', 'United Kingdom', 44, NULL, NULL),
  (12, 'Mill Lane, Wendlebury Magna, MARSHIRE', NULL, 'Mill Cottage', 'Mill Lane', 'Lower Wendle', NULL,
   'Wendlebury Magna', 'Marshire', 'ZZ3 7QD', 'United Kingdom', 44, NULL, NULL),
  (13, 'Chapel Street, Kirkhallow, FELLSHIRE', '17', NULL, 'Chapel Street', NULL, NULL, 'Kirkhallow', 'Fellshire',
   'zz2 4nw', 'United Kingdom', 44, NULL, NULL),
  (14, 'Tanners Yard, Fellgate, FELLSHIRE', '2', NULL, 'Tanners Yard', NULL, NULL, 'Fellgate', 'Fellshire',
   'ZZ4 2KW', 'United Kingdom', 44, NULL, NULL),
  (15, 'Tanners Yard, Fellgate, FELLSHIRE', NULL, 'The Counting House', 'Tanners Yard', NULL, NULL, 'Fellgate',
   'Fellshire', 'ZZ4 2KW', 'United Kingdom', 44, NULL, NULL);

INSERT INTO individual_loc (ind_loc_ref, individual_ref, differentiator, type, location_ref, valid_from, valid_to,
                            main_location, edit_link, comments) VALUES
  (9, 7, '', 1, 11, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (10, 8, '', 1, 12, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (11, 9, '', 1, 13, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (12, 10, '', 1, 14, '2024-06-01 00:00:00', NULL, 'Y', 1, NULL),
  (13, 10, 'Post room', 3, 15, '2024-06-01 00:00:00', NULL, NULL, 1, NULL);

INSERT INTO member (member_ref, individual_ref, organisation_ref, account_name, invoice_location,
                    receipt_location) VALUES
  (10, 7, NULL, 'Mr E Marable', 11, 11),
  (11, 8, NULL, 'Mrs T Hollowell', 12, 12),
  (12, 9, NULL, 'Mr O Bracklow', 13, 13),
  (13, 10, NULL, 'Mr I Kellaway MRICS', 14, 15);

INSERT INTO email (email_ref, individual_ref, organisation_ref, contact_ref, type, email_address, main_email,
                   valid_from, valid_to) VALUES
  (11, 7, NULL, NULL, 21, 'edwin.marable@example.org', 'Y', NULL, NULL),
  (12, 8, NULL, NULL, 21, 'tamsin.hollowell@example.com', 'Y', NULL, NULL),
  (13, 9, NULL, NULL, 24, 'oswin.bracklow@example.org', 'N', NULL, NULL),
  (14, 10, NULL, NULL, 21, 'idris.kellaway@example.net', 'Y', NULL, NULL),
  (15, 10, NULL, NULL, 22, 'idris.kellaway@example.net', 'N', NULL, NULL);
