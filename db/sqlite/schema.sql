-- The membership database for the embedded engine (SQLite).
--
-- Column types are written with their SQL Server names so that the library sees the same types on
-- both engines: the provider reads them back from the declared type (datetime columns give dates,
-- bit gives booleans, smallint/tinyint give 16-bit integers and bytes). Identity keys are
-- INTEGER PRIMARY KEY AUTOINCREMENT: an identity value is never handed out twice, as on SQL Server.
-- Text columns compare without regard to case (COLLATE TB_NOCASE: the library's own collation, which
-- folds Latin-1 and the other European alphabets; a reader without it refuses to compare them).
-- Flag columns hold 'Y', 'N' or NULL.

-- People, organisations and the contacts that join them ----------------------------------------

CREATE TABLE individual (
  individual_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  individual_status int,
  title varchar(20) COLLATE TB_NOCASE,
  forenames varchar(100) COLLATE TB_NOCASE,
  initials varchar(30) COLLATE TB_NOCASE,
  surname varchar(100) COLLATE TB_NOCASE,
  honours varchar(50) COLLATE TB_NOCASE,
  known_as varchar(100) COLLATE TB_NOCASE,
  salutation varchar(150) COLLATE TB_NOCASE,
  label_name varchar(150) COLLATE TB_NOCASE,
  date_of_birth datetime,
  gender varchar(10) COLLATE TB_NOCASE,
  comments varchar(2000) COLLATE TB_NOCASE,
  previous_surname varchar(100) COLLATE TB_NOCASE,
  overseas varchar(10) COLLATE TB_NOCASE,
  exclude_direct_m varchar(10) COLLATE TB_NOCASE,
  type int,
  ni_number varchar(20) COLLATE TB_NOCASE
);
CREATE INDEX ix_individual_surname ON individual (surname);

CREATE TABLE organisation (
  organisation_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  type int,
  company_name varchar(200) COLLATE TB_NOCASE,
  trading_as varchar(200) COLLATE TB_NOCASE,
  label_name varchar(200) COLLATE TB_NOCASE,
  overseas char(1) COLLATE TB_NOCASE,
  head_office char(1) COLLATE TB_NOCASE,
  comments varchar(2000) COLLATE TB_NOCASE,
  status int,
  exclude_direct_m char(1) COLLATE TB_NOCASE,
  parent_ref int,
  head_count int
);
CREATE INDEX ix_organisation_company_name ON organisation (company_name);

CREATE TABLE contact (
  contact_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  organisation_ref int,
  individual_ref int,
  job_title varchar(100) COLLATE TB_NOCASE,
  display_name varchar(200) COLLATE TB_NOCASE,
  contact_status int,
  type int,
  valid_from datetime,
  valid_to datetime,
  main_contact char(1) COLLATE TB_NOCASE,
  main_organisation char(1) COLLATE TB_NOCASE,
  exclude_direct_m char(1) COLLATE TB_NOCASE,
  rank smallint
);
CREATE INDEX ix_contact_organisation ON contact (organisation_ref);
CREATE INDEX ix_contact_individual ON contact (individual_ref);
CREATE INDEX ix_contact_main ON contact (organisation_ref, main_contact);

CREATE TABLE member (
  member_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  individual_ref int,
  organisation_ref int,
  account_name varchar(200) COLLATE TB_NOCASE,
  invoice_location int,
  receipt_location int
);
CREATE INDEX ix_member_individual ON member (individual_ref);
CREATE INDEX ix_member_organisation ON member (organisation_ref);

-- Locations and the three link tables ---------------------------------------------------------

CREATE TABLE location (
  location_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  display_name varchar(200) COLLATE TB_NOCASE,
  building_number varchar(20) COLLATE TB_NOCASE,
  building_name varchar(100) COLLATE TB_NOCASE,
  address1 varchar(100) COLLATE TB_NOCASE,
  address2 varchar(100) COLLATE TB_NOCASE,
  address3 varchar(100) COLLATE TB_NOCASE,
  town varchar(100) COLLATE TB_NOCASE,
  county varchar(100) COLLATE TB_NOCASE,
  postcode varchar(20) COLLATE TB_NOCASE,
  country varchar(100) COLLATE TB_NOCASE,
  country_ref int,
  region1 int,
  region2 smallint
);
CREATE INDEX ix_location_postcode ON location (postcode);

CREATE TABLE individual_loc (
  ind_loc_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  individual_ref int,
  differentiator varchar(100) COLLATE TB_NOCASE,
  type int,
  location_ref int,
  valid_from datetime,
  valid_to datetime,
  main_location char(1) COLLATE TB_NOCASE,
  edit_link tinyint,
  comments varchar(2000) COLLATE TB_NOCASE
);
CREATE INDEX ix_individual_loc_owner ON individual_loc (individual_ref, main_location);
CREATE INDEX ix_individual_loc_location ON individual_loc (location_ref);
CREATE INDEX ix_individual_loc_valid ON individual_loc (individual_ref, valid_to);

CREATE TABLE organisation_loc (
  org_loc_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  organisation_ref int,
  differentiator varchar(100) COLLATE TB_NOCASE,
  type int,
  location_ref int,
  valid_from datetime,
  valid_to datetime,
  main_location char(1) COLLATE TB_NOCASE,
  edit_link tinyint,
  comments varchar(2000) COLLATE TB_NOCASE
);
CREATE INDEX ix_organisation_loc_owner ON organisation_loc (organisation_ref, main_location);
CREATE INDEX ix_organisation_loc_location ON organisation_loc (location_ref);
CREATE INDEX ix_organisation_loc_valid ON organisation_loc (organisation_ref, valid_to);

CREATE TABLE contact_loc (
  cont_loc_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_ref int,
  differentiator varchar(100) COLLATE TB_NOCASE,
  type int,
  location_ref int,
  valid_from datetime,
  valid_to datetime,
  main_location char(1) COLLATE TB_NOCASE,
  edit_link tinyint,
  comments varchar(2000) COLLATE TB_NOCASE
);
CREATE INDEX ix_contact_loc_owner ON contact_loc (contact_ref, main_location);
CREATE INDEX ix_contact_loc_location ON contact_loc (location_ref);
CREATE INDEX ix_contact_loc_valid ON contact_loc (contact_ref, valid_to);

-- Lookup codes --------------------------------------------------------------------------------

CREATE TABLE lookup_type (
  lookup_type_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  lookup_type_code varchar(20) COLLATE TB_NOCASE,
  lookup_type_desc varchar(200) COLLATE TB_NOCASE
);
CREATE INDEX ix_lookup_type_code ON lookup_type (lookup_type_code);

CREATE TABLE lookup (
  lookup_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  lookup_type_ref int,
  lookup_code varchar(20) COLLATE TB_NOCASE,
  lookup_full_desc varchar(200) COLLATE TB_NOCASE,
  valid_from datetime,
  valid_to datetime
);
CREATE INDEX ix_lookup_type_code_ref ON lookup (lookup_type_ref, lookup_code);
CREATE INDEX ix_lookup_full_desc ON lookup (lookup_full_desc);

-- Telephone numbers and e-mail addresses ------------------------------------------------------

CREATE TABLE telephone (
  telephone_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  individual_ref int,
  organisation_ref int,
  Contact_Ref int,
  type int,
  std_code varchar(10) COLLATE TB_NOCASE,
  number varchar(30) COLLATE TB_NOCASE,
  extension varchar(10) COLLATE TB_NOCASE,
  main_number char(1) COLLATE TB_NOCASE,
  comments varchar(2000) COLLATE TB_NOCASE,
  valid_from datetime,
  valid_to datetime
);
CREATE INDEX ix_telephone_individual ON telephone (individual_ref, type);
CREATE INDEX ix_telephone_organisation ON telephone (organisation_ref, type);
CREATE INDEX ix_telephone_contact ON telephone (Contact_Ref);

CREATE TABLE email (
  email_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  individual_ref int,
  organisation_ref int,
  contact_ref int,
  type int,
  email_address varchar(200) COLLATE TB_NOCASE,
  main_email char(1) COLLATE TB_NOCASE,
  valid_from datetime,
  valid_to datetime
);
CREATE INDEX ix_email_individual ON email (individual_ref);
CREATE INDEX ix_email_organisation ON email (organisation_ref);
CREATE INDEX ix_email_address ON email (email_address);
CREATE INDEX ix_email_contact ON email (contact_ref);

-- Site texts, settings and name templates -----------------------------------------------------

CREATE TABLE web_text (
  web_text_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  web_text_area varchar(100) COLLATE TB_NOCASE,
  web_text_label varchar(100) COLLATE TB_NOCASE,
  text_id int,
  web_text varchar(4000) COLLATE TB_NOCASE
);
CREATE INDEX ix_web_text_key ON web_text (web_text_area, web_text_label, text_id);

CREATE TABLE web_config (
  web_config_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  global_config varchar(100) COLLATE TB_NOCASE,
  setting varchar(1000) COLLATE TB_NOCASE
);
CREATE UNIQUE INDEX ix_web_config_name ON web_config (global_config);

CREATE TABLE app_profile (
  app_profile_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  section varchar(100) COLLATE TB_NOCASE,
  entry varchar(100) COLLATE TB_NOCASE,
  value varchar(1000) COLLATE TB_NOCASE
);
CREATE INDEX ix_app_profile_key ON app_profile (section, entry);

-- Mail merge ----------------------------------------------------------------------------------

CREATE TABLE web_mailmerge_group (
  web_mailmerge_group_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  group_name varchar(100) COLLATE TB_NOCASE
);

CREATE TABLE web_mailmerge (
  web_mailmerge_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  merge_field varchar(100) COLLATE TB_NOCASE,
  merge_description varchar(200) COLLATE TB_NOCASE,
  merge_sql varchar(4000) COLLATE TB_NOCASE
);

CREATE TABLE web_mailmerge_permission (
  web_mailmerge_permission_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  web_mailmerge_ref int,
  web_mailmerge_group_ref int
);
CREATE INDEX ix_web_mailmerge_permission_group ON web_mailmerge_permission (web_mailmerge_group_ref, web_mailmerge_ref);

-- Report store (read and written only through the usp_ procedures) ---------------------------

CREATE TABLE report (
  report_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  report_name varchar(255) COLLATE TB_NOCASE,
  report_file_name_old varchar(255) COLLATE TB_NOCASE,
  report_file_name_new varchar(255) COLLATE TB_NOCASE,
  report_status int,
  asp_file_name_new varchar(255) COLLATE TB_NOCASE,
  context_user varchar(255) COLLATE TB_NOCASE,
  updated datetime
);

CREATE TABLE report_page_instance (
  report_page_instance_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  report_ref int,
  page_name varchar(255) COLLATE TB_NOCASE,
  page_report_ref int,
  page_report_status int,
  context_user varchar(255) COLLATE TB_NOCASE,
  updated datetime
);
CREATE INDEX ix_report_page_instance_report ON report_page_instance (report_ref, page_report_ref);

CREATE TABLE report_parameter_definition (
  report_parameter_definition_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  report_ref int,
  parameter_name varchar(255) COLLATE TB_NOCASE,
  parameter_pass_name varchar(255) COLLATE TB_NOCASE,
  parameter_default_value varchar(255) COLLATE TB_NOCASE,
  parameter_value_type int,
  parameter_order smallint,
  parameter_prompt varchar(255) COLLATE TB_NOCASE
);
CREATE INDEX ix_report_parameter_definition_report ON report_parameter_definition (report_ref, parameter_order);

CREATE TABLE report_parameter (
  report_parameter_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  parameter_name varchar(255) COLLATE TB_NOCASE,
  parameter_value varchar(255) COLLATE TB_NOCASE,
  parameter_prompt varchar(255) COLLATE TB_NOCASE,
  parameter_user_defined bit,
  parameter_value_type int,
  parameter_context_ref varchar(255) COLLATE TB_NOCASE,
  parameter_public bit
);

CREATE TABLE report_page_instance_parameter (
  report_page_instance_parameter_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  report_page_instance_ref int,
  report_parameter_definition_ref int,
  report_parameter_ref int,
  user_context varchar(255) COLLATE TB_NOCASE
);
CREATE INDEX ix_report_page_instance_parameter_page ON report_page_instance_parameter (report_page_instance_ref, report_parameter_definition_ref);

-- Continuing professional development ---------------------------------------------------------

CREATE TABLE cpd_programme (
  programme_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  description varchar(200) COLLATE TB_NOCASE,
  unit int
);

CREATE TABLE cpd_period (
  period_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  programme_ref int,
  description varchar(200) COLLATE TB_NOCASE
);
CREATE INDEX ix_cpd_period_programme ON cpd_period (programme_ref);

CREATE TABLE cpd_course (
  course_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  description varchar(200) COLLATE TB_NOCASE
);

CREATE TABLE cpd_grade (
  grade_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  grade_lookup_ref int
);

CREATE TABLE cpd_object (
  object_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  description varchar(200) COLLATE TB_NOCASE
);

CREATE TABLE ind_programme (
  ind_prog_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  individual_ref int,
  programme_ref int,
  value varchar(50) COLLATE TB_NOCASE,
  start_date datetime,
  end_date datetime,
  status int,
  grade_ref int
);
CREATE INDEX ix_ind_programme_individual ON ind_programme (individual_ref);

CREATE TABLE ind_period (
  ind_period_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  ind_prog_ref int,
  period_ref int,
  value varchar(50) COLLATE TB_NOCASE,
  start_date datetime,
  end_date datetime,
  grade_ref int
);
CREATE INDEX ix_ind_period_programme ON ind_period (ind_prog_ref);

CREATE TABLE ind_cpd (
  ind_CPD_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  ind_period_ref int,
  course_ref int,
  value varchar(50) COLLATE TB_NOCASE,
  detail varchar(2000) COLLATE TB_NOCASE,
  start_date datetime,
  end_date datetime
);
CREATE INDEX ix_ind_cpd_period ON ind_cpd (ind_period_ref);

CREATE TABLE cpd_source (
  source_ref INTEGER PRIMARY KEY AUTOINCREMENT,
  ind_cpd_ref int,
  object_ref int
);
CREATE INDEX ix_cpd_source_ind_cpd ON cpd_source (ind_cpd_ref);
