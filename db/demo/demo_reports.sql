-- A third demo report, with a parameter definition of every value type and a saved page instance
-- that holds stored values for three of them. Loaded after demo.sql; keys continue after its rows.
-- Texts are kept with single quotes doubled, as the report classes write them.

INSERT INTO report (report_ref, report_name, report_file_name_old, report_file_name_new, report_status,
                    asp_file_name_new, context_user, updated) VALUES
  (3, 'Members'' renewals', 'renewals.rpt', 'renewals_2.rpt', 1, '/reports/render', 'demo',
   '2024-02-01 10:00:00');

INSERT INTO report_parameter_definition (report_parameter_definition_ref, report_ref, parameter_name,
                                         parameter_pass_name, parameter_default_value, parameter_value_type,
                                         parameter_order, parameter_prompt) VALUES
  (5, 3, 'Grade', 'pGrade', '3', 1, 1, 'Membership grade number'),
  (6, 3, 'Reminder sent', 'pReminder', '2024-02-20T09:30:00', 2, 2, 'Reminder sent at'),
  (7, 3, 'Region', 'pRegion', 'North East', 3, 3, 'Region to list'),
  (8, 3, 'Members only', 'pMembersOnly', 'True', 4, 4, 'Members only?'),
  (9, 3, 'Minimum fee', 'pFee', '25.50', 5, 5, 'Lowest fee owed'),
  (10, 3, 'Renewal date', 'pRenewal', '2024-03-05', 6, 6, 'Renewals due by'),
  (11, 3, 'Notes', 'pNotes', 'O''''Brien & Sons', 7, 7, 'Note for the member''''s letter'),
  (12, 3, 'Filter', 'pFilter', 'town = ''''Kirkhallow''''', 8, 8, 'Extra condition');

INSERT INTO report_page_instance (report_page_instance_ref, report_ref, page_name, page_report_ref,
                                  page_report_status, context_user, updated) VALUES
  (4, 3, 'Spring renewals', 1, 1, 'demo', '2024-02-02 08:15:00');

INSERT INTO report_parameter (report_parameter_ref, parameter_name, parameter_value, parameter_prompt,
                              parameter_user_defined, parameter_value_type, parameter_context_ref,
                              parameter_public) VALUES
  (8, 'Region', 'Ashby Carrow', 'Region to list', 0, 3, 'demo', 1),
  (9, 'Renewal date', '2024-04-01', 'Renewals due by', 0, 6, 'demo', 1),
  (10, 'Members only', 'False', 'Members only?', 0, 4, 'demo', 0);

INSERT INTO report_page_instance_parameter (report_page_instance_parameter_ref, report_page_instance_ref,
                                            report_parameter_definition_ref, report_parameter_ref,
                                            user_context) VALUES
  (8, 4, 7, 8, 'demo'),
  (9, 4, 10, 9, 'demo'),
  (10, 4, 8, 10, 'demo');

-- Report 1's saved page "Ashby Carrow members" keeps a user-defined "Sort order" value under
-- definition 0; a page instance loads only parameters whose definition exists, so report 1 has it.
INSERT INTO report_parameter_definition (report_parameter_definition_ref, report_ref, parameter_name,
                                         parameter_pass_name, parameter_default_value, parameter_value_type,
                                         parameter_order, parameter_prompt) VALUES
  (0, 1, 'Sort order', 'pSort', 'Surname', 3, 4, 'Sort by');
