-- The report store's stored procedures for PostgreSQL, as functions with the names, parameters (in
-- this order, bound by position) and result columns of db/sqlserver/procedures.sql. Run after
-- schema.sql; the script can be run again (each function is made anew).
--
-- A procedure that selects rows RETURNS TABLE with the T-SQL result columns' names; an insert
-- procedure returns the new row's identity (SQL Server's return value); the others return void.
-- Call them as SELECT * FROM usp_name(...). Names are unquoted, so a call matches them in any case.
-- Texts arrive with their single quotes already doubled and are stored as they come, cut to the
-- parameter's varchar(255) as SQL Server cuts an argument (PostgreSQL ignores a function
-- parameter's length; the explicit casts below apply it).

CREATE OR REPLACE FUNCTION usp_getReportDefRefsFromReportRef("ReportRef" int)
RETURNS TABLE ("ReportParameterDefinition_REF" int, "ParameterName" varchar(255), "ParameterDefaultValue" varchar(255),
               "ParameterPrompt" varchar(255), "ParameterValueType" int)
LANGUAGE sql STABLE AS $$
  SELECT report_parameter_definition_ref, parameter_name, parameter_default_value, parameter_prompt,
         parameter_value_type
  FROM report_parameter_definition
  WHERE report_ref = $1
  ORDER BY parameter_order NULLS FIRST, report_parameter_definition_ref
$$;

CREATE OR REPLACE FUNCTION usp_getReportParameterPropsFromPageInstanceRef("PageInstanceRef" int)
RETURNS TABLE ("ReportParameterDefinition_REF" int, "rpParameterUserDefined" boolean, "rpParametername" varchar(255),
               "rpparametervalue" varchar(255), "ParameterPrompt" varchar(255), "rpparameterValueType" int,
               "reportparameter_REF" int, "parameterpublic" boolean)
LANGUAGE sql STABLE AS $$
  SELECT x.report_parameter_definition_ref, p.parameter_user_defined, p.parameter_name, p.parameter_value,
         p.parameter_prompt, p.parameter_value_type, p.report_parameter_ref, p.parameter_public
  FROM report_page_instance_parameter x
  JOIN report_parameter p ON p.report_parameter_ref = x.report_parameter_ref
  LEFT JOIN report_parameter_definition d ON d.report_parameter_definition_ref = x.report_parameter_definition_ref
  WHERE x.report_page_instance_ref = $1
  ORDER BY d.parameter_order NULLS FIRST, x.report_page_instance_parameter_ref
$$;

CREATE OR REPLACE FUNCTION usp_getReportDefParamPropsFromReportDefRef("ParameterDefinitionRef" int)
RETURNS TABLE ("ParameterName" varchar(255), "ParameterPassName" varchar(255), "ParameterDefaultValue" varchar(255),
               "ParameterValueType" int, "ParameterOrder" smallint, "ParameterPrompt" varchar(255))
LANGUAGE sql STABLE AS $$
  SELECT parameter_name, parameter_pass_name, parameter_default_value, parameter_value_type, parameter_order,
         parameter_prompt
  FROM report_parameter_definition
  WHERE report_parameter_definition_ref = $1
$$;

CREATE OR REPLACE FUNCTION usp_insertNewReportParameter(
  "ParameterName" varchar(255), "ParameterValue" varchar(255), "ParameterPrompt" varchar(255),
  "ParameterUserDefined" boolean, "ParameterValueType" int, "ParameterContextRef" varchar(255),
  "ParameterPublic" boolean)
RETURNS int
LANGUAGE sql AS $$
  INSERT INTO report_parameter (parameter_name, parameter_value, parameter_prompt, parameter_user_defined,
                                parameter_value_type, parameter_context_ref, parameter_public)
  VALUES ($1::varchar(255), $2::varchar(255), $3::varchar(255), $4, $5, $6::varchar(255), $7)
  RETURNING report_parameter_ref
$$;

CREATE OR REPLACE FUNCTION usp_updateReportParameter(
  "ParameterRef" int, "ParameterName" varchar(255), "ParameterValue" varchar(255), "ParameterPrompt" varchar(255),
  "ParameterUserDefined" boolean, "ParameterValueType" int, "ParameterContextRef" varchar(255),
  "ParameterPublic" boolean)
RETURNS void
LANGUAGE sql AS $$
  UPDATE report_parameter
  SET parameter_name = $2::varchar(255), parameter_value = $3::varchar(255), parameter_prompt = $4::varchar(255),
      parameter_user_defined = $5, parameter_value_type = $6, parameter_context_ref = $7::varchar(255),
      parameter_public = $8
  WHERE report_parameter_ref = $1
$$;

-- One cross-reference row per page instance and parameter definition: updated when there is one,
-- else made.
CREATE OR REPLACE FUNCTION usp_updateXrefReportParamTable(
  "ReportPageInstanceRef" int, "ReportParameterDefRef" int, "ReportParameterRef" int, "UserContext" varchar(255))
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE report_page_instance_parameter
  SET report_parameter_ref = $3, user_context = $4::varchar(255)
  WHERE report_page_instance_ref = $1 AND report_parameter_definition_ref = $2;
  IF NOT FOUND THEN
    INSERT INTO report_page_instance_parameter (report_page_instance_ref, report_parameter_definition_ref,
                                                report_parameter_ref, user_context)
    VALUES ($1, $2, $3, $4::varchar(255));
  END IF;
END
$$;

CREATE OR REPLACE FUNCTION usp_getReportPageInstanceFromRptPgInstanceRef("PageInstanceRef" int)
RETURNS TABLE ("Report_REF" int, "PageName" varchar(255), "PageReport_REF" int, "PageReportStatus" int)
LANGUAGE sql STABLE AS $$
  SELECT report_ref, page_name, page_report_ref, page_report_status
  FROM report_page_instance
  WHERE report_page_instance_ref = $1
$$;

-- A new page instance starts with status 0 (not passed by the caller).
CREATE OR REPLACE FUNCTION usp_insertNewPageInstance(
  "ReportRef" int, "PageName" varchar(255), "PageReportRef" int, "ContextUser" varchar(255))
RETURNS int
LANGUAGE sql AS $$
  INSERT INTO report_page_instance (report_ref, page_name, page_report_ref, page_report_status, context_user, updated)
  VALUES ($1, $2::varchar(255), $3, 0, $4::varchar(255), localtimestamp)
  RETURNING report_page_instance_ref
$$;

CREATE OR REPLACE FUNCTION usp_updateReportPageInstance(
  "ReportPageInstanceRef" int, "PageName" varchar(255), "PageReportRef" int, "PageReportStatus" int,
  "ContextUser" varchar(255))
RETURNS void
LANGUAGE sql AS $$
  UPDATE report_page_instance
  SET page_name = $2::varchar(255), page_report_ref = $3, page_report_status = $4, context_user = $5::varchar(255),
      updated = localtimestamp
  WHERE report_page_instance_ref = $1
$$;

CREATE OR REPLACE FUNCTION usp_getReportPropsFromReportRef("ReportRef" int)
RETURNS TABLE ("ReportName" varchar(255), "ReportFileNameOld" varchar(255), "ReportFileNameNew" varchar(255),
               "ReportStatus" int, "ASPFileNameNew" varchar(255))
LANGUAGE sql STABLE AS $$
  SELECT report_name, report_file_name_old, report_file_name_new, report_status, asp_file_name_new
  FROM report
  WHERE report_ref = $1
$$;

CREATE OR REPLACE FUNCTION usp_getReportPageInstsRefFromReportRef("ReportRef" int)
RETURNS TABLE ("ReportPageInstance_Ref" int)
LANGUAGE sql STABLE AS $$
  SELECT report_page_instance_ref
  FROM report_page_instance
  WHERE report_ref = $1
  ORDER BY page_report_ref NULLS FIRST, report_page_instance_ref
$$;

CREATE OR REPLACE FUNCTION usp_getReportDefParamPropsFromReportRef("ReportRef" int)
RETURNS TABLE ("ReportParameterDefinition_REF" int, "Report_REF" int, "parameterpassname" varchar(255),
               "Parametername" varchar(255), "ParameterDefaultValue" varchar(255), "ParameterValueType" int,
               "ParameterOrder" smallint, "ParameterPrompt" varchar(255))
LANGUAGE sql STABLE AS $$
  SELECT report_parameter_definition_ref, report_ref, parameter_pass_name, parameter_name, parameter_default_value,
         parameter_value_type, parameter_order, parameter_prompt
  FROM report_parameter_definition
  WHERE report_ref = $1
  ORDER BY parameter_order NULLS FIRST, report_parameter_definition_ref
$$;

-- The highest page report ref of the report so far, 0 when it has no page instance.
CREATE OR REPLACE FUNCTION usp_getnextPageInstanceRefFromReportRef("ReportRef" int)
RETURNS TABLE ("maxPageReport_Ref" int)
LANGUAGE sql STABLE AS $$
  SELECT coalesce(max(page_report_ref), 0)
  FROM report_page_instance
  WHERE report_ref = $1
$$;

CREATE OR REPLACE FUNCTION usp_updateReport(
  "ReportRef" int, "ReportName" varchar(255), "ReportStatus" int, "ContextUser" varchar(255))
RETURNS void
LANGUAGE sql AS $$
  UPDATE report
  SET report_name = $2::varchar(255), report_status = $3, context_user = $4::varchar(255), updated = localtimestamp
  WHERE report_ref = $1
$$;
