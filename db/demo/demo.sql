-- Demo data: the Kestrel Vale Society of Land Surveyors, a small fictional professional association.
-- Every person, organisation, address, telephone number and e-mail address here is invented:
-- postcodes use the unassigned area ZZ, telephone numbers the ranges set aside for fiction
-- (01632 960xxx, 07700 900xxx) and e-mail addresses the example domains.
--
-- Runs after db/sqlite/schema.sql on a new database (`tarnbeck db init PATH --demo`). Keys are given
-- explicitly so that the rows can refer to each other; new rows made later continue after them.
-- The statements are plain SQL that SQL Server runs as well once SET IDENTITY_INSERT is on for each
-- table (db/README.md). Dates are written 'yyyy-mm-dd hh:mm:ss', the form the embedded engine
-- stores and compares.

-- Lookup types and codes ------------------------------------------------------------------------

INSERT INTO lookup_type (lookup_type_ref, lookup_type_code, lookup_type_desc) VALUES
  (1, 'CTRY', 'Countries'),
  (2, 'LOCT', 'Address types'),
  (3, 'TELT', 'Telephone types'),
  (4, 'EMLT', 'E-mail types'),
  (5, 'ORGT', 'Organisation types'),
  (6, 'ORGS', 'Organisation statuses'),
  (7, 'INDS', 'Individual statuses'),
  (8, 'CONT', 'Contact types'),
  (9, 'CPDU', 'CPD units'),
  (10, 'CPDG', 'CPD grades'),
  (11, 'CPDS', 'CPD programme statuses');

INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc, valid_from, valid_to) VALUES
  (1, 2, 'HOME', 'Home address', NULL, NULL),
  (2, 2, 'WORK', 'Work address', NULL, NULL),
  (3, 2, 'POST', 'Postal address', NULL, NULL),
  (4, 2, 'INV', 'Invoice address', NULL, NULL),
  (11, 3, 'TEL', 'Telephone', NULL, NULL),
  (12, 3, 'MOB', 'Mobile', NULL, NULL),
  (13, 3, 'FAX', 'Fax', NULL, NULL),
  (14, 3, 'FAXW', 'Work fax', NULL, NULL),
  (15, 3, 'TELW', 'Work telephone', NULL, NULL),
  (21, 4, 'EML', 'Personal e-mail', NULL, NULL),
  (22, 4, 'EMW', 'Work e-mail', NULL, NULL),
  (23, 4, 'WWW', 'Web site', NULL, NULL),
  (24, 4, 'WWWS', 'Social media page', NULL, NULL),
  (31, 5, 'LTD', 'Limited company', NULL, NULL),
  (32, 5, 'PART', 'Partnership', NULL, NULL),
  (33, 5, 'PUB', 'Public body', NULL, NULL),
  (34, 5, 'CHAR', 'Charity', NULL, NULL),
  (36, 6, 'ACT', 'Active', NULL, NULL),
  (37, 6, 'LAP', 'Lapsed', NULL, NULL),
  (40, 1, 'DE', 'Germany', NULL, NULL),
  (41, 1, 'FR', 'France', NULL, NULL),
  (42, 1, 'IE', 'Ireland', NULL, NULL),
  (43, 1, 'NL', 'Netherlands', NULL, NULL),
  (44, 1, 'UK', 'United Kingdom', NULL, NULL),
  (45, 1, 'US', 'United States', NULL, NULL),
  (46, 1, 'ES', 'Spain', NULL, NULL),
  (47, 1, 'CS', 'Czechoslovakia', NULL, '1992-12-31 23:59:59'),
  (51, 7, 'CUR', 'Current member', NULL, NULL),
  (52, 7, 'RET', 'Retired member', NULL, NULL),
  (53, 7, 'STU', 'Student member', NULL, NULL),
  (56, 8, 'EMP', 'Employee', NULL, NULL),
  (57, 8, 'PRN', 'Principal', NULL, NULL),
  (61, 9, 'HRS', 'Hours', NULL, NULL),
  (62, 9, 'PTS', 'Points', NULL, NULL),
  (66, 10, 'PASS', 'Pass', NULL, NULL),
  (67, 10, 'MERIT', 'Merit', NULL, NULL),
  (68, 10, 'DIST', 'Distinction', NULL, NULL),
  (71, 11, 'ACT', 'In progress', NULL, NULL),
  (72, 11, 'CMP', 'Completed', NULL, NULL);

-- People, organisations and contacts ----------------------------------------------------------

-- Derived names follow the name templates below: salutation "<Title> <Surname>", known-as
-- "<Forename1>", label "<Title> <Initials> <Surname> <Honours>" with the first forename's initial.
INSERT INTO individual (individual_ref, individual_status, title, forenames, initials, surname, honours, known_as,
                        salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas,
                        exclude_direct_m, type, ni_number) VALUES
  (1, 51, 'Mr', 'Edwin James', 'E J', 'Marrable', NULL, 'Edwin', 'Mr Marrable', 'Mr E Marrable',
   '1968-04-12 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, 'ZZ123456A'),
  (2, 51, 'Mrs', 'Tamsin', 'T', 'Hollowell', 'BSc', 'Tamsin', 'Mrs Hollowell', 'Mrs T Hollowell BSc',
   '1975-11-02 00:00:00', 'F', 'Council member since 2019.', 'Ashdown', NULL, NULL, NULL, NULL),
  (3, 51, 'Dr', 'Nia', 'N', 'Coldridge', 'PhD', 'Nia', 'Dr Coldridge', 'Dr N Coldridge PhD',
   NULL, 'F', NULL, NULL, 'Y', NULL, NULL, NULL),
  (4, 52, 'Ms', 'Maud Eliza', 'M E', 'Penhallow', NULL, 'Maud', 'Ms Penhallow', 'Ms M Penhallow',
   '1951-07-30 00:00:00', 'F', NULL, NULL, NULL, 'Y', NULL, NULL),
  (5, 53, 'Mr', 'Oswin', 'O', 'Bracklow', NULL, 'Oswin', 'Mr Bracklow', 'Mr O Bracklow',
   '2001-02-18 00:00:00', 'M', NULL, NULL, NULL, NULL, NULL, NULL),
  (6, 51, 'Miss', 'Elowen', 'E', 'Treveal', NULL, 'Elowen', 'Miss Treveal', 'Miss E Treveal',
   NULL, 'F', 'Joined at the spring conference.', NULL, NULL, NULL, NULL, NULL);

INSERT INTO organisation (organisation_ref, type, company_name, trading_as, label_name, overseas, head_office,
                          comments, status, exclude_direct_m, parent_ref, head_count) VALUES
  (1, 31, 'Brackenridge Surveys Ltd', 'Brackenridge Surveys', 'Brackenridge Surveys Ltd', NULL, 'Y',
   'Corporate member.', 36, NULL, NULL, 42),
  (2, 32, 'Fellgate Mapping Partnership', 'Fellgate Mapping', 'Fellgate Mapping Partnership', NULL, 'Y',
   NULL, 36, NULL, NULL, 6),
  (3, 33, 'Hollin Vale District Council', 'Hollin Vale District Council', 'Hollin Vale District Council', NULL,
   NULL, NULL, 37, 'Y', NULL, 310);

INSERT INTO contact (contact_ref, organisation_ref, individual_ref, job_title, display_name, contact_status, type,
                     valid_from, valid_to, main_contact, main_organisation, exclude_direct_m, rank) VALUES
  (1, 1, 1, 'Senior Surveyor', 'Mr E Marrable', NULL, 56, '2015-03-01 00:00:00', NULL, 'Y', 'Y', 'N', 1),
  (2, 1, 2, 'Director', 'Mrs T Hollowell BSc', NULL, 57, '2012-09-01 00:00:00', NULL, NULL, 'Y', 'N', 2),
  (3, 2, 3, 'Partner', 'Dr N Coldridge PhD', NULL, 57, '2018-01-15 00:00:00', NULL, 'Y', 'Y', 'N', 1),
  (4, 3, 4, 'Planning Officer', 'Ms M Penhallow', NULL, 56, '1990-04-01 00:00:00', '2016-07-31 00:00:00', NULL,
   NULL, 'Y', 1),
  (5, 3, 5, 'Graduate Planner', 'Mr O Bracklow', NULL, 56, '2023-09-04 00:00:00', NULL, 'Y', 'Y', 'N', 1);

-- Locations and the links that say who owns which ------------------------------------------------

INSERT INTO location (location_ref, display_name, building_number, building_name, address1, address2, address3,
                      town, county, postcode, country, country_ref, region1, region2) VALUES
  (1, 'Orchard Row, Ashby Carrow, FELLSHIRE', '12', NULL, 'Orchard Row', NULL, NULL, 'Ashby Carrow', 'Fellshire',
   'ZZ1 4AB', 'United Kingdom', 44, NULL, NULL),
  (2, 'Mill Lane, Wendlebury Magna, MARSHIRE', NULL, 'Kiln House', 'Mill Lane', 'Lower Wendle', NULL,
   'Wendlebury Magna', 'Marshire', 'ZZ3 7QD', 'United Kingdom', 44, NULL, NULL),
  (3, 'Quay Street, Kirkhallow, FELLSHIRE', '4', 'Brackenridge Court', 'Quay Street', NULL, NULL, 'Kirkhallow',
   'Fellshire', 'ZZ2 1HX', 'United Kingdom', 44, NULL, NULL),
  (4, 'Station Approach, Fellgate, FELLSHIRE', NULL, 'The Old Granary', 'Station Approach', NULL, NULL, 'Fellgate',
   'Fellshire', 'ZZ5 2LP', 'United Kingdom', 44, NULL, NULL),
  (5, 'Market Square, Hollin Vale, MARSHIRE', NULL, 'Civic Centre', 'Market Square', NULL, NULL, 'Hollin Vale',
   'Marshire', 'ZZ7 9EE', 'United Kingdom', 44, NULL, NULL),
  (6, 'Harbour Road, Ballykeel, CO. WESTMERE', '27', NULL, 'Harbour Road', NULL, NULL, 'Ballykeel', 'Co. Westmere',
   NULL, 'Ireland', 42, NULL, NULL),
  (7, 'Beacon Terrace, Ashby Carrow, FELLSHIRE', '3', NULL, 'Beacon Terrace', NULL, NULL, 'Ashby Carrow',
   'Fellshire', 'ZZ1 6CD', 'United Kingdom', 44, NULL, NULL),
  (8, 'Rowan Close, Hollin Vale, MARSHIRE', '9', NULL, 'Rowan Close', NULL, NULL, 'Hollin Vale', 'Marshire',
   'ZZ7 3RT', 'United Kingdom', 44, NULL, NULL),
  (9, 'Chapel Street, Kirkhallow, FELLSHIRE', '15', 'Flat 2, Alder Court', 'Chapel Street', NULL, NULL,
   'Kirkhallow', 'Fellshire', 'ZZ2 4NW', 'United Kingdom', 44, NULL, NULL),
  (10, 'Weir Lane, Fellgate, FELLSHIRE', '41', NULL, 'Weir Lane', NULL, NULL, 'Fellgate', 'Fellshire', 'ZZ5 8JB',
   'United Kingdom', 44, NULL, NULL);

-- Link 2 is a past address (closed); link 3 shares the firm's office and may not edit it.
INSERT INTO individual_loc (ind_loc_ref, individual_ref, differentiator, type, location_ref, valid_from, valid_to,
                            main_location, edit_link, comments) VALUES
  (1, 1, '', 1, 1, '2019-05-01 00:00:00', NULL, 'Y', 1, NULL),
  (2, 1, '', 1, 7, '2010-01-01 00:00:00', '2019-04-30 00:00:00', NULL, 1, 'Moved to Orchard Row.'),
  (3, 1, 'Office', 2, 3, '2015-03-01 00:00:00', NULL, NULL, 0, NULL),
  (4, 2, '', 1, 2, '2012-09-01 00:00:00', NULL, 'Y', 1, NULL),
  (5, 3, '', 1, 6, '2018-01-15 00:00:00', NULL, 'Y', 1, 'Overseas member.'),
  (6, 4, '', 1, 8, '1990-04-01 00:00:00', NULL, 'Y', 1, NULL),
  (7, 5, '', 1, 9, '2023-09-04 00:00:00', NULL, 'Y', 1, NULL),
  (8, 6, '', 3, 10, '2024-03-21 00:00:00', NULL, 'Y', 1, NULL);

INSERT INTO organisation_loc (org_loc_ref, organisation_ref, differentiator, type, location_ref, valid_from,
                              valid_to, main_location, edit_link, comments) VALUES
  (1, 1, 'Head office', 2, 3, '2012-09-01 00:00:00', NULL, 'Y', 1, NULL),
  (2, 1, 'Accounts', 4, 3, '2012-09-01 00:00:00', NULL, NULL, 0, 'Invoices to the accounts department.'),
  (3, 2, '', 2, 4, '2018-01-15 00:00:00', NULL, 'Y', 1, NULL),
  (4, 3, '', 2, 5, '1990-04-01 00:00:00', NULL, 'Y', 1, NULL);

INSERT INTO contact_loc (cont_loc_ref, contact_ref, differentiator, type, location_ref, valid_from, valid_to,
                         main_location, edit_link, comments) VALUES
  (1, 1, '', 2, 3, '2015-03-01 00:00:00', NULL, 'Y', 0, NULL),
  (2, 3, '', 2, 4, '2018-01-15 00:00:00', NULL, 'Y', 0, NULL),
  (3, 5, '', 2, 5, '2023-09-04 00:00:00', NULL, 'Y', 0, NULL);

-- Member 6 has no invoice address yet: the next address stored for her becomes it.
INSERT INTO member (member_ref, individual_ref, organisation_ref, account_name, invoice_location,
                    receipt_location) VALUES
  (1, 1, NULL, 'Mr E Marrable', 1, 1),
  (2, 2, NULL, 'Mrs T Hollowell BSc', 2, 2),
  (3, 3, NULL, 'Dr N Coldridge PhD', 6, 6),
  (4, 4, NULL, 'Ms M Penhallow', 8, 8),
  (5, 5, NULL, 'Mr O Bracklow', 9, 9),
  (6, 6, NULL, 'Miss E Treveal', NULL, NULL),
  (7, NULL, 1, 'Brackenridge Surveys Ltd', 3, 3),
  (8, NULL, 2, 'Fellgate Mapping Partnership', 4, 4),
  (9, NULL, 3, 'Hollin Vale District Council', 5, 5);

-- Telephone numbers and e-mail addresses --------------------------------------------------------

INSERT INTO telephone (telephone_ref, individual_ref, organisation_ref, Contact_Ref, type, std_code, number,
                       extension, main_number, comments, valid_from, valid_to) VALUES
  (1, 1, NULL, NULL, 11, '01632', '960101', NULL, 'Y', NULL, '2019-05-01 00:00:00', NULL),
  (2, 1, NULL, NULL, 12, '07700', '900101', NULL, 'N', 'Evenings only.', '2019-05-01 00:00:00', NULL),
  (3, 1, NULL, NULL, 13, '01632', '960102', NULL, 'Y', NULL, '2019-05-01 00:00:00', NULL),
  (4, NULL, 1, NULL, 15, '01632', '960500', NULL, 'Y', 'Switchboard.', '2012-09-01 00:00:00', NULL),
  (5, NULL, 1, NULL, 14, '01632', '960501', NULL, 'Y', NULL, '2012-09-01 00:00:00', NULL),
  (6, NULL, 1, 1, 15, '01632', '960500', '214', 'N', NULL, '2015-03-01 00:00:00', NULL),
  (7, 2, NULL, NULL, 11, '01632', '960222', NULL, 'Y', NULL, '2012-09-01 00:00:00', NULL),
  (8, 3, NULL, NULL, 12, '07700', '900303', NULL, 'Y', NULL, '2018-01-15 00:00:00', NULL),
  (9, NULL, 2, NULL, 15, '01632', '960733', NULL, 'Y', NULL, '2018-01-15 00:00:00', NULL),
  (10, NULL, 3, NULL, 15, '01632', '960900', NULL, 'Y', NULL, '1990-04-01 00:00:00', NULL),
  (11, NULL, 3, NULL, 14, '01632', '960901', NULL, 'Y', NULL, '1990-04-01 00:00:00', NULL),
  (12, 4, NULL, NULL, 11, '01632', '960414', NULL, 'Y', NULL, '1990-04-01 00:00:00', NULL),
  (13, 5, NULL, NULL, 12, '07700', '900505', NULL, 'Y', NULL, '2023-09-04 00:00:00', NULL);

INSERT INTO email (email_ref, individual_ref, organisation_ref, contact_ref, type, email_address, main_email,
                   valid_from, valid_to) VALUES
  (1, 1, NULL, NULL, 21, 'edwin.marrable@example.org', 'Y', NULL, NULL),
  (2, 1, 1, 1, 22, 'e.marrable@brackenridge.example.com', 'N', NULL, NULL),
  (3, 2, NULL, NULL, 21, 'tamsin.hollowell@example.org', 'Y', NULL, NULL),
  (4, 3, NULL, NULL, 21, 'nia.coldridge@example.net', 'Y', NULL, NULL),
  (5, 4, NULL, NULL, 21, 'maud.penhallow@example.org', 'Y', NULL, NULL),
  (6, 5, NULL, NULL, 21, 'oswin.bracklow@example.org', 'Y', NULL, NULL),
  (7, NULL, 1, NULL, 23, 'www.brackenridge.example.com', 'N', NULL, NULL),
  (8, NULL, 2, NULL, 22, 'office@fellgate.example.com', 'Y', NULL, NULL),
  (9, NULL, 3, NULL, 22, 'planning@hollinvale.example.org', 'Y', NULL, NULL),
  (10, 5, NULL, NULL, 24, 'www.example.org/oswin-surveys', 'N', NULL, NULL);

-- Site settings -------------------------------------------------------------------------------

-- Postcode look-up off; display names built, not typed; members may change their e-mail and
-- telephone details on update forms, with separate dialling-code boxes; label mode off (and, when
-- switched on, only for the local address). Home addresses and invoice addresses are corrected in
-- place, postal addresses always replaced, work addresses replaced from three changed details on.
INSERT INTO web_config (global_config, setting) VALUES
  ('globalEnablePaf', 'False'),
  ('globalDisplayAsReadOnly', '0'),
  ('globalEmailUpd', '1'),
  ('globalTeleUpd', '1'),
  ('globalTelNoDisp', '1'),
  ('globalShowLabel', 'False'),
  ('globalLabelsMyIPOnly', 'True'),
  ('globalLablesIPAddress', '127.0.0.1'),
  ('globalNewUpdate', '3'),
  ('globalLocationUpdate_1', '1'),
  ('globalLocationUpdate_2', '0'),
  ('globalLocationUpdate_3', '2'),
  ('globalLocationUpdate_4', '1');

-- Name templates.
INSERT INTO app_profile (section, entry, value) VALUES
  ('LabelName', 'Salutation', '<Title> <Surname>'),
  ('LabelName', 'KnownAs', '<Forename1>'),
  ('LabelName', 'Label', '<Title> <Initials> <Surname> <Honours>');

-- Page texts. Text set 1 holds the forms' labels as the demo site words them: sentence case, each
-- field's label ending in a colon (a site edits them here); text set 2 is a second wording. Keys whose default depends on the form's mode
-- (Telephone, Fax) and keys whose default is empty (Address2, Address3) are left out, so that the
-- built-in defaults apply.
INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES
  ('General', 'Title', 1, 'Title:'),
  ('General', 'Forename', 1, 'Forename(s):'),
  ('General', 'Surname', 1, 'Surname:'),
  ('General', 'Salutation', 1, 'Salutation:'),
  ('General', 'Honours', 1, 'Honours:'),
  ('General', 'DOB', 1, 'Date of birth:'),
  ('General', 'DOBMask', 1, '(dd-mmm-yyyy)'),
  ('General', 'Gender', 1, 'Gender:'),
  ('General', 'GenderMale', 1, 'Male'),
  ('General', 'GenderFemale', 1, 'Female'),
  ('General', 'Email', 1, 'E-mail:'),
  ('General', 'EmailType', 1, 'E-mail type:'),
  ('General', 'EmailDefault', 1, 'Default e-mail:'),
  ('General', 'NiNumber', 1, 'NI number:'),
  ('General', 'TelephoneType', 1, 'Telephone type:'),
  ('General', 'PhoneType', 1, 'Telephone type:'),
  ('General', 'FaxType', 1, 'Fax type:'),
  ('General', 'Extension', 1, 'Ext:'),
  ('General', 'TelephoneDefault', 1, 'Default number:'),
  ('General', 'DisplayName', 1, 'Display name:'),
  ('General', 'Differentiator', 1, 'Differentiator:'),
  ('General', 'Address1', 1, 'Address:'),
  ('General', 'Town', 1, 'Town:'),
  ('General', 'County', 1, 'County:'),
  ('General', 'PostCode', 1, 'Postcode:'),
  ('General', 'Country', 1, 'Country:'),
  ('General', 'NoCountryList', 1, '[Not Specified]'),
  ('General', 'LocType', 1, 'Address type:'),
  ('General', 'MainLocation', 1, 'Main address:'),
  ('General', 'LocationComments', 1, 'Comments:'),
  ('General', 'OrgTypeTitle', 1, 'Type:'),
  ('General', 'OrgStatusTitle', 1, 'Status:'),
  ('General', 'OrgParentTitle', 1, 'Parent:'),
  ('General', 'OrgHeadCount', 1, 'Head count:'),
  ('General', 'Welcome', 1, 'Welcome back, [/VAR].'),
  ('Update', 'CompanyNameLabel', 1, 'Organisation name:'),
  ('General', 'Title', 2, 'Title'),
  ('General', 'Forename', 2, 'First name(s):'),
  ('General', 'Surname', 2, 'Family name:'),
  ('General', 'Address1', 2, 'Street:'),
  ('General', 'Town', 2, 'Town or city:'),
  ('General', 'PostCode', 2, 'Postcode:'),
  ('General', 'MainLocation', 2, 'Use as my main address:'),
  ('General', 'Differentiator', 2, '[/BLANK]'),
  ('Lookup', '44', 2, 'UK');

-- Mail merge ----------------------------------------------------------------------------------

INSERT INTO web_mailmerge_group (web_mailmerge_group_ref, group_name) VALUES
  (1, 'Membership office'),
  (2, 'Events team');

INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES
  (1, '[Salutation]', 'Salutation',
   'SELECT i.salutation FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (2, '[KnownAs]', 'Known-as name',
   'SELECT i.known_as FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (3, '[Surname]', 'Surname',
   'SELECT i.surname FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (4, '[MemberNo]', 'Membership number', 'SELECT member_ref FROM member WHERE member_ref = [/MEM]'),
  (5, '[AccountName]', 'Account name', 'SELECT account_name FROM member WHERE member_ref = [/MEM]'),
  (6, '[InvoiceTown]', 'Invoice town',
   'SELECT l.town FROM member m JOIN location l ON l.location_ref = m.invoice_location WHERE m.member_ref = [/MEM]'),
  (7, '[Company]', 'Organisation name',
   'SELECT o.company_name FROM member m JOIN organisation o ON o.organisation_ref = m.organisation_ref WHERE m.member_ref = [/MEM]');

INSERT INTO web_mailmerge_permission (web_mailmerge_permission_ref, web_mailmerge_ref, web_mailmerge_group_ref) VALUES
  (1, 1, 1), (2, 2, 1), (3, 3, 1), (4, 4, 1), (5, 5, 1), (6, 6, 1), (7, 7, 1),
  (8, 1, 2), (9, 2, 2), (10, 4, 2);

-- Report store ----------------------------------------------------------------------------------

-- Texts are kept with single quotes doubled, as the report classes write them.
INSERT INTO report (report_ref, report_name, report_file_name_old, report_file_name_new, report_status,
                    asp_file_name_new, context_user, updated) VALUES
  (1, 'Members by town', 'members_by_town.rpt', 'members_by_town_2.rpt', 1, '/reports/render', 'demo',
   '2024-01-10 09:30:00'),
  (2, 'CPD hours by period', 'cpd_hours.rpt', 'cpd_hours_2.rpt', 2, '/reports/render', 'demo',
   '2024-01-10 09:35:00');

INSERT INTO report_parameter_definition (report_parameter_definition_ref, report_ref, parameter_name,
                                         parameter_pass_name, parameter_default_value, parameter_value_type,
                                         parameter_order, parameter_prompt) VALUES
  (1, 1, 'Town', 'pTown', 'Ashby Carrow', 3, 1, 'Town to list'),
  (2, 1, 'Joined since', 'pSince', '2015-01-01', 6, 2, 'Members who joined on or after'),
  (3, 1, 'Include lapsed', 'pLapsed', 'False', 4, 3, 'Include lapsed members?'),
  (4, 2, 'Programme', 'pProgramme', '1', 1, 1, 'CPD programme number');

INSERT INTO report_page_instance (report_page_instance_ref, report_ref, page_name, page_report_ref,
                                  page_report_status, context_user, updated) VALUES
  (1, 1, 'Ashby Carrow members', 1, 1, 'demo', '2024-01-10 09:40:00'),
  (2, 1, 'Kirkhallow''s members', 2, 2, 'demo', '2024-01-11 14:05:00'),
  (3, 2, 'Hours 2023', 1, 1, 'demo', '2024-01-12 11:00:00');

INSERT INTO report_parameter (report_parameter_ref, parameter_name, parameter_value, parameter_prompt,
                              parameter_user_defined, parameter_value_type, parameter_context_ref,
                              parameter_public) VALUES
  (1, 'Town', 'Ashby Carrow', 'Town to list', 0, 3, 'demo', 1),
  (2, 'Joined since', '2018-01-01', 'Members who joined on or after', 0, 6, 'demo', 1),
  (3, 'Include lapsed', 'False', 'Include lapsed members?', 0, 4, 'demo', 1),
  (4, 'Sort order', 'Surname', 'Sort by', 1, 3, 'demo', 0),
  (5, 'Town', 'Kirkhallow', 'Town to list', 0, 3, 'demo', 1),
  (6, 'Joined since', '2015-01-01', 'Members who joined on or after', 0, 6, 'demo', 1),
  (7, 'Programme', '1', 'CPD programme number', 0, 1, 'demo', 1);

INSERT INTO report_page_instance_parameter (report_page_instance_parameter_ref, report_page_instance_ref,
                                            report_parameter_definition_ref, report_parameter_ref,
                                            user_context) VALUES
  (1, 1, 1, 1, 'demo'),
  (2, 1, 2, 2, 'demo'),
  (3, 1, 3, 3, 'demo'),
  (4, 1, 0, 4, 'demo'),
  (5, 2, 1, 5, 'demo'),
  (6, 2, 2, 6, 'demo'),
  (7, 3, 4, 7, 'demo');

-- Continuing professional development -----------------------------------------------------------

INSERT INTO cpd_programme (programme_ref, description, unit) VALUES
  (1, 'Chartered Surveyor CPD Scheme', 61),
  (2, 'Graduate Development Programme', 62);

INSERT INTO cpd_period (period_ref, programme_ref, description) VALUES
  (1, 1, '2022 CPD year'),
  (2, 1, '2023 CPD year'),
  (3, 2, 'Year one');

INSERT INTO cpd_course (course_ref, description) VALUES
  (1, 'Boundary law update'),
  (2, 'Drone survey safety'),
  (3, 'Client care workshop'),
  (4, 'GIS data quality');

INSERT INTO cpd_grade (grade_ref, grade_lookup_ref) VALUES
  (1, 66),
  (2, 67),
  (3, 68);

INSERT INTO cpd_object (object_ref, description) VALUES
  (1, 'Technical knowledge'),
  (2, 'Professional practice'),
  (3, 'Health and safety');

INSERT INTO ind_programme (ind_prog_ref, individual_ref, programme_ref, value, start_date, end_date, status,
                           grade_ref) VALUES
  (1, 1, 1, '40', '2022-01-01 00:00:00', '2023-12-31 00:00:00', 71, 2),
  (2, 5, 2, '20', '2023-09-01 00:00:00', '2024-08-31 00:00:00', 72, 1);

INSERT INTO ind_period (ind_period_ref, ind_prog_ref, period_ref, value, start_date, end_date, grade_ref) VALUES
  (1, 1, 1, '22', '2022-01-01 00:00:00', '2022-12-31 00:00:00', 1),
  (2, 1, 2, '18', '2023-01-01 00:00:00', '2023-12-31 00:00:00', 2),
  (3, 2, 3, '20', '2023-09-01 00:00:00', '2024-08-31 00:00:00', 1);

INSERT INTO ind_cpd (ind_CPD_ref, ind_period_ref, course_ref, value, detail, start_date, end_date) VALUES
  (1, 1, 1, '7', 'Half-day seminar on recent boundary cases', '2022-03-14 00:00:00', '2022-03-14 00:00:00'),
  (2, 1, 2, '15', 'Two-day practical course', '2022-06-06 00:00:00', '2022-06-07 00:00:00'),
  (3, 2, 3, '6', 'Workshop with role play', '2023-02-20 00:00:00', '2023-02-20 00:00:00'),
  (4, 2, 4, '12', 'Online modules', '2023-05-01 00:00:00', '2023-07-31 00:00:00'),
  (5, 3, 4, '20', 'Online modules and assessed project', '2023-10-02 00:00:00', '2024-03-29 00:00:00');

-- Course 4 of period 2 has no objective (the statement shows none).
INSERT INTO cpd_source (source_ref, ind_cpd_ref, object_ref) VALUES
  (1, 1, 1),
  (2, 2, 3),
  (3, 3, 2),
  (4, 5, 1);
