-- The membership database for SQL Server: the same tables, columns and indexes as
-- db/sqlite/schema.sql, in T-SQL. Run it on an empty database (sqlcmd -d DATABASE -i schema.sql),
-- then procedures.sql. Identity keys are int IDENTITY(1,1); text columns take the database's
-- default collation (case-insensitive on the usual installations, as the library expects).
-- Flag columns hold 'Y', 'N' or NULL.

SET ANSI_NULLS ON;
SET QUOTED_IDENTIFIER ON;
GO

-- People, organisations and the contacts that join them ----------------------------------------

CREATE TABLE dbo.individual (
  individual_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  individual_status int,
  title varchar(20),
  forenames varchar(100),
  initials varchar(30),
  surname varchar(100),
  honours varchar(50),
  known_as varchar(100),
  salutation varchar(150),
  label_name varchar(150),
  date_of_birth datetime,
  gender varchar(10),
  comments varchar(2000),
  previous_surname varchar(100),
  overseas varchar(10),
  exclude_direct_m varchar(10),
  type int,
  ni_number varchar(20)
);
CREATE INDEX ix_individual_surname ON dbo.individual (surname);

CREATE TABLE dbo.organisation (
  organisation_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  type int,
  company_name varchar(200),
  trading_as varchar(200),
  label_name varchar(200),
  overseas char(1),
  head_office char(1),
  comments varchar(2000),
  status int,
  exclude_direct_m char(1),
  parent_ref int,
  head_count int
);
CREATE INDEX ix_organisation_company_name ON dbo.organisation (company_name);

CREATE TABLE dbo.contact (
  contact_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  organisation_ref int,
  individual_ref int,
  job_title varchar(100),
  display_name varchar(200),
  contact_status int,
  type int,
  valid_from datetime,
  valid_to datetime,
  main_contact char(1),
  main_organisation char(1),
  exclude_direct_m char(1),
  rank smallint
);
CREATE INDEX ix_contact_organisation ON dbo.contact (organisation_ref);
CREATE INDEX ix_contact_individual ON dbo.contact (individual_ref);
CREATE INDEX ix_contact_main ON dbo.contact (organisation_ref, main_contact);

CREATE TABLE dbo.member (
  member_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  account_name varchar(200),
  invoice_location int,
  receipt_location int
);
CREATE INDEX ix_member_individual ON dbo.member (individual_ref);
CREATE INDEX ix_member_organisation ON dbo.member (organisation_ref);

-- Locations and the three link tables ---------------------------------------------------------

CREATE TABLE dbo.location (
  location_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  display_name varchar(200),
  building_number varchar(20),
  building_name varchar(100),
  address1 varchar(100),
  address2 varchar(100),
  address3 varchar(100),
  town varchar(100),
  county varchar(100),
  postcode varchar(20),
  country varchar(100),
  country_ref int,
  region1 int,
  region2 smallint
);
CREATE INDEX ix_location_postcode ON dbo.location (postcode);

CREATE TABLE dbo.individual_loc (
  ind_loc_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  individual_ref int,
  differentiator varchar(100),
  type int,
  location_ref int,
  valid_from datetime,
  valid_to datetime,
  main_location char(1),
  edit_link tinyint,
  comments varchar(2000)
);
CREATE INDEX ix_individual_loc_owner ON dbo.individual_loc (individual_ref, main_location);
CREATE INDEX ix_individual_loc_location ON dbo.individual_loc (location_ref);
CREATE INDEX ix_individual_loc_valid ON dbo.individual_loc (individual_ref, valid_to);

CREATE TABLE dbo.organisation_loc (
  org_loc_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  organisation_ref int,
  differentiator varchar(100),
  type int,
  location_ref int,
  valid_from datetime,
  valid_to datetime,
  main_location char(1),
  edit_link tinyint,
  comments varchar(2000)
);
CREATE INDEX ix_organisation_loc_owner ON dbo.organisation_loc (organisation_ref, main_location);
CREATE INDEX ix_organisation_loc_location ON dbo.organisation_loc (location_ref);
CREATE INDEX ix_organisation_loc_valid ON dbo.organisation_loc (organisation_ref, valid_to);

CREATE TABLE dbo.contact_loc (
  cont_loc_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  contact_ref int,
  differentiator varchar(100),
  type int,
  location_ref int,
  valid_from datetime,
  valid_to datetime,
  main_location char(1),
  edit_link tinyint,
  comments varchar(2000)
);
CREATE INDEX ix_contact_loc_owner ON dbo.contact_loc (contact_ref, main_location);
CREATE INDEX ix_contact_loc_location ON dbo.contact_loc (location_ref);
CREATE INDEX ix_contact_loc_valid ON dbo.contact_loc (contact_ref, valid_to);

-- Lookup codes --------------------------------------------------------------------------------

CREATE TABLE dbo.lookup_type (
  lookup_type_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  lookup_type_code varchar(20),
  lookup_type_desc varchar(200)
);
CREATE INDEX ix_lookup_type_code ON dbo.lookup_type (lookup_type_code);

CREATE TABLE dbo.lookup (
  lookup_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  lookup_type_ref int,
  lookup_code varchar(20),
  lookup_full_desc varchar(200),
  valid_from datetime,
  valid_to datetime
);
CREATE INDEX ix_lookup_type_code_ref ON dbo.lookup (lookup_type_ref, lookup_code);
CREATE INDEX ix_lookup_full_desc ON dbo.lookup (lookup_full_desc);

-- Telephone numbers and e-mail addresses ------------------------------------------------------

CREATE TABLE dbo.telephone (
  telephone_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  Contact_Ref int,
  type int,
  std_code varchar(10),
  number varchar(30),
  extension varchar(10),
  main_number char(1),
  comments varchar(2000),
  valid_from datetime,
  valid_to datetime
);
CREATE INDEX ix_telephone_individual ON dbo.telephone (individual_ref, type);
CREATE INDEX ix_telephone_organisation ON dbo.telephone (organisation_ref, type);
CREATE INDEX ix_telephone_contact ON dbo.telephone (Contact_Ref);

CREATE TABLE dbo.email (
  email_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  individual_ref int,
  organisation_ref int,
  contact_ref int,
  type int,
  email_address varchar(200),
  main_email char(1),
  valid_from datetime,
  valid_to datetime
);
CREATE INDEX ix_email_individual ON dbo.email (individual_ref);
CREATE INDEX ix_email_organisation ON dbo.email (organisation_ref);
CREATE INDEX ix_email_address ON dbo.email (email_address);
CREATE INDEX ix_email_contact ON dbo.email (contact_ref);

-- Site texts, settings and name templates -----------------------------------------------------

CREATE TABLE dbo.web_text (
  web_text_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  web_text_area varchar(100),
  web_text_label varchar(100),
  text_id int,
  web_text varchar(4000)
);
CREATE INDEX ix_web_text_key ON dbo.web_text (web_text_area, web_text_label, text_id);

CREATE TABLE dbo.web_config (
  web_config_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  global_config varchar(100),
  setting varchar(1000)
);
CREATE UNIQUE INDEX ix_web_config_name ON dbo.web_config (global_config);

CREATE TABLE dbo.app_profile (
  app_profile_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  section varchar(100),
  entry varchar(100),
  value varchar(1000)
);
CREATE INDEX ix_app_profile_key ON dbo.app_profile (section, entry);

-- Mail merge ----------------------------------------------------------------------------------

CREATE TABLE dbo.web_mailmerge_group (
  web_mailmerge_group_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  group_name varchar(100)
);

CREATE TABLE dbo.web_mailmerge (
  web_mailmerge_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  merge_field varchar(100),
  merge_description varchar(200),
  merge_sql varchar(4000)
);

CREATE TABLE dbo.web_mailmerge_permission (
  web_mailmerge_permission_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  web_mailmerge_ref int,
  web_mailmerge_group_ref int
);
CREATE INDEX ix_web_mailmerge_permission_group ON dbo.web_mailmerge_permission (web_mailmerge_group_ref, web_mailmerge_ref);

-- Report store (read and written only through the usp_ procedures) ---------------------------

CREATE TABLE dbo.report (
  report_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  report_name varchar(255),
  report_file_name_old varchar(255),
  report_file_name_new varchar(255),
  report_status int,
  asp_file_name_new varchar(255),
  context_user varchar(255),
  updated datetime
);

CREATE TABLE dbo.report_page_instance (
  report_page_instance_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  report_ref int,
  page_name varchar(255),
  page_report_ref int,
  page_report_status int,
  context_user varchar(255),
  updated datetime
);
CREATE INDEX ix_report_page_instance_report ON dbo.report_page_instance (report_ref, page_report_ref);

CREATE TABLE dbo.report_parameter_definition (
  report_parameter_definition_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  report_ref int,
  parameter_name varchar(255),
  parameter_pass_name varchar(255),
  parameter_default_value varchar(255),
  parameter_value_type int,
  parameter_order smallint,
  parameter_prompt varchar(255)
);
CREATE INDEX ix_report_parameter_definition_report ON dbo.report_parameter_definition (report_ref, parameter_order);

CREATE TABLE dbo.report_parameter (
  report_parameter_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  parameter_name varchar(255),
  parameter_value varchar(255),
  parameter_prompt varchar(255),
  parameter_user_defined bit,
  parameter_value_type int,
  parameter_context_ref varchar(255),
  parameter_public bit
);

CREATE TABLE dbo.report_page_instance_parameter (
  report_page_instance_parameter_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  report_page_instance_ref int,
  report_parameter_definition_ref int,
  report_parameter_ref int,
  user_context varchar(255)
);
CREATE INDEX ix_report_page_instance_parameter_page ON dbo.report_page_instance_parameter (report_page_instance_ref, report_parameter_definition_ref);

-- Continuing professional development ---------------------------------------------------------

CREATE TABLE dbo.cpd_programme (
  programme_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  description varchar(200),
  unit int
);

CREATE TABLE dbo.cpd_period (
  period_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  programme_ref int,
  description varchar(200)
);
CREATE INDEX ix_cpd_period_programme ON dbo.cpd_period (programme_ref);

CREATE TABLE dbo.cpd_course (
  course_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  description varchar(200)
);

CREATE TABLE dbo.cpd_grade (
  grade_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  grade_lookup_ref int
);

CREATE TABLE dbo.cpd_object (
  object_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  description varchar(200)
);

CREATE TABLE dbo.ind_programme (
  ind_prog_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  individual_ref int,
  programme_ref int,
  value varchar(50),
  start_date datetime,
  end_date datetime,
  status int,
  grade_ref int
);
CREATE INDEX ix_ind_programme_individual ON dbo.ind_programme (individual_ref);

CREATE TABLE dbo.ind_period (
  ind_period_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ind_prog_ref int,
  period_ref int,
  value varchar(50),
  start_date datetime,
  end_date datetime,
  grade_ref int
);
CREATE INDEX ix_ind_period_programme ON dbo.ind_period (ind_prog_ref);

CREATE TABLE dbo.ind_cpd (
  ind_CPD_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ind_period_ref int,
  course_ref int,
  value varchar(50),
  detail varchar(2000),
  start_date datetime,
  end_date datetime
);
CREATE INDEX ix_ind_cpd_period ON dbo.ind_cpd (ind_period_ref);

CREATE TABLE dbo.cpd_source (
  source_ref int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ind_cpd_ref int,
  object_ref int
);
CREATE INDEX ix_cpd_source_ind_cpd ON dbo.cpd_source (ind_cpd_ref);
GO
