-- Demo data, mail merge: a third merge-field group for the members' newsletter, with fields beyond
-- the two groups of demo.sql, and a page text that words one field for the editors.
--
-- Runs after demo.sql. A field's statement names the recipient's member by [/MEM], which the merge
-- replaces by the member reference; a statement that finds no row leaves its field missing.

INSERT INTO web_mailmerge_group (web_mailmerge_group_ref, group_name) VALUES
  (3, 'Newsletter');

INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES
  (8, '[Title]', 'Title',
   'SELECT i.title FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (9, '[Forenames]', 'Forenames',
   'SELECT i.forenames FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (10, '[Honours]', 'Title & honours',
   'SELECT i.title + '' '' + i.honours FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]'),
  (11, '[Postcode]', 'Invoice postcode',
   'SELECT l.postcode FROM member m JOIN location l ON l.location_ref = m.invoice_location WHERE m.member_ref = [/MEM]'),
  (12, '[Email]', 'Main e-mail address',
   'SELECT e.email_address FROM member m JOIN email e ON e.individual_ref = m.individual_ref AND e.main_email = ''Y'' WHERE m.member_ref = [/MEM]'),
  (13, '[LabelName]', 'Label name',
   'SELECT i.label_name FROM member m JOIN individual i ON i.individual_ref = m.individual_ref WHERE m.member_ref = [/MEM]');

-- The newsletter group uses twelve fields: the six above and six of demo.sql's.
INSERT INTO web_mailmerge_permission (web_mailmerge_permission_ref, web_mailmerge_ref, web_mailmerge_group_ref) VALUES
  (11, 1, 3), (12, 2, 3), (13, 3, 3), (14, 4, 3), (15, 5, 3), (16, 6, 3),
  (17, 8, 3), (18, 9, 3), (19, 10, 3), (20, 11, 3), (21, 12, 3), (22, 13, 3);

-- The editors' wording of a field (area MailMerge, the field as label key) in text set 1.
INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES
  ('MailMerge', '[KnownAs]', 1, 'First name <i>(as known)</i>');
