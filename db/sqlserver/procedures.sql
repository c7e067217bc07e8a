-- The report store's stored procedures for SQL Server. The embedded engine has the same procedures
-- in C++ (src/data/sqlite_procedures.cc): names, parameters (in this order, bound by position) and
-- result columns are the same on both engines. Run after schema.sql; the script can be run again
-- (each procedure is dropped and made anew).
--
-- Texts arrive with their single quotes already doubled by the report classes and are stored as they
-- come. The insert procedures return the new row's identity as their return value.

SET ANSI_NULLS ON;
SET QUOTED_IDENTIFIER ON;
GO

IF OBJECT_ID('dbo.usp_getReportDefRefsFromReportRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getReportDefRefsFromReportRef;
GO
CREATE PROCEDURE dbo.usp_getReportDefRefsFromReportRef
  @ReportRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT report_parameter_definition_ref AS ReportParameterDefinition_REF, parameter_name AS ParameterName,
         parameter_default_value AS ParameterDefaultValue, parameter_prompt AS ParameterPrompt,
         parameter_value_type AS ParameterValueType
  FROM report_parameter_definition
  WHERE report_ref = @ReportRef
  ORDER BY parameter_order, report_parameter_definition_ref;
END
GO

IF OBJECT_ID('dbo.usp_getReportParameterPropsFromPageInstanceRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getReportParameterPropsFromPageInstanceRef;
GO
CREATE PROCEDURE dbo.usp_getReportParameterPropsFromPageInstanceRef
  @PageInstanceRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT x.report_parameter_definition_ref AS ReportParameterDefinition_REF,
         p.parameter_user_defined AS rpParameterUserDefined, p.parameter_name AS rpParametername,
         p.parameter_value AS rpparametervalue, p.parameter_prompt AS ParameterPrompt,
         p.parameter_value_type AS rpparameterValueType, p.report_parameter_ref AS reportparameter_REF,
         p.parameter_public AS parameterpublic
  FROM report_page_instance_parameter x
  JOIN report_parameter p ON p.report_parameter_ref = x.report_parameter_ref
  LEFT JOIN report_parameter_definition d ON d.report_parameter_definition_ref = x.report_parameter_definition_ref
  WHERE x.report_page_instance_ref = @PageInstanceRef
  ORDER BY d.parameter_order, x.report_page_instance_parameter_ref;
END
GO

IF OBJECT_ID('dbo.usp_getReportDefParamPropsFromReportDefRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getReportDefParamPropsFromReportDefRef;
GO
CREATE PROCEDURE dbo.usp_getReportDefParamPropsFromReportDefRef
  @ParameterDefinitionRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT parameter_name AS ParameterName, parameter_pass_name AS ParameterPassName,
         parameter_default_value AS ParameterDefaultValue, parameter_value_type AS ParameterValueType,
         parameter_order AS ParameterOrder, parameter_prompt AS ParameterPrompt
  FROM report_parameter_definition
  WHERE report_parameter_definition_ref = @ParameterDefinitionRef;
END
GO

IF OBJECT_ID('dbo.usp_insertNewReportParameter', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_insertNewReportParameter;
GO
CREATE PROCEDURE dbo.usp_insertNewReportParameter
  @ParameterName varchar(255),
  @ParameterValue varchar(255),
  @ParameterPrompt varchar(255),
  @ParameterUserDefined bit,
  @ParameterValueType int,
  @ParameterContextRef varchar(255),
  @ParameterPublic bit
AS
BEGIN
  SET NOCOUNT ON;
  INSERT INTO report_parameter (parameter_name, parameter_value, parameter_prompt, parameter_user_defined,
                                parameter_value_type, parameter_context_ref, parameter_public)
  VALUES (@ParameterName, @ParameterValue, @ParameterPrompt, @ParameterUserDefined, @ParameterValueType,
          @ParameterContextRef, @ParameterPublic);
  RETURN CAST(SCOPE_IDENTITY() AS int);
END
GO

IF OBJECT_ID('dbo.usp_updateReportParameter', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_updateReportParameter;
GO
CREATE PROCEDURE dbo.usp_updateReportParameter
  @ParameterRef int,
  @ParameterName varchar(255),
  @ParameterValue varchar(255),
  @ParameterPrompt varchar(255),
  @ParameterUserDefined bit,
  @ParameterValueType int,
  @ParameterContextRef varchar(255),
  @ParameterPublic bit
AS
BEGIN
  SET NOCOUNT ON;
  UPDATE report_parameter
  SET parameter_name = @ParameterName, parameter_value = @ParameterValue, parameter_prompt = @ParameterPrompt,
      parameter_user_defined = @ParameterUserDefined, parameter_value_type = @ParameterValueType,
      parameter_context_ref = @ParameterContextRef, parameter_public = @ParameterPublic
  WHERE report_parameter_ref = @ParameterRef;
END
GO

-- One cross-reference row per page instance and parameter definition: updated when there is one,
-- else made.
IF OBJECT_ID('dbo.usp_updateXrefReportParamTable', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_updateXrefReportParamTable;
GO
CREATE PROCEDURE dbo.usp_updateXrefReportParamTable
  @ReportPageInstanceRef int,
  @ReportParameterDefRef int,
  @ReportParameterRef int,
  @UserContext varchar(255)
AS
BEGIN
  SET NOCOUNT ON;
  UPDATE report_page_instance_parameter
  SET report_parameter_ref = @ReportParameterRef, user_context = @UserContext
  WHERE report_page_instance_ref = @ReportPageInstanceRef AND report_parameter_definition_ref = @ReportParameterDefRef;
  IF @@ROWCOUNT = 0
    INSERT INTO report_page_instance_parameter (report_page_instance_ref, report_parameter_definition_ref,
                                                report_parameter_ref, user_context)
    VALUES (@ReportPageInstanceRef, @ReportParameterDefRef, @ReportParameterRef, @UserContext);
END
GO

IF OBJECT_ID('dbo.usp_getReportPageInstanceFromRptPgInstanceRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getReportPageInstanceFromRptPgInstanceRef;
GO
CREATE PROCEDURE dbo.usp_getReportPageInstanceFromRptPgInstanceRef
  @PageInstanceRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT report_ref AS Report_REF, page_name AS PageName, page_report_ref AS PageReport_REF,
         page_report_status AS PageReportStatus
  FROM report_page_instance
  WHERE report_page_instance_ref = @PageInstanceRef;
END
GO

-- A new page instance starts with status 0 (not passed by the caller).
IF OBJECT_ID('dbo.usp_insertNewPageInstance', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_insertNewPageInstance;
GO
CREATE PROCEDURE dbo.usp_insertNewPageInstance
  @ReportRef int,
  @PageName varchar(255),
  @PageReportRef int,
  @ContextUser varchar(255)
AS
BEGIN
  SET NOCOUNT ON;
  INSERT INTO report_page_instance (report_ref, page_name, page_report_ref, page_report_status, context_user, updated)
  VALUES (@ReportRef, @PageName, @PageReportRef, 0, @ContextUser, getdate());
  RETURN CAST(SCOPE_IDENTITY() AS int);
END
GO

IF OBJECT_ID('dbo.usp_updateReportPageInstance', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_updateReportPageInstance;
GO
CREATE PROCEDURE dbo.usp_updateReportPageInstance
  @ReportPageInstanceRef int,
  @PageName varchar(255),
  @PageReportRef int,
  @PageReportStatus int,
  @ContextUser varchar(255)
AS
BEGIN
  SET NOCOUNT ON;
  UPDATE report_page_instance
  SET page_name = @PageName, page_report_ref = @PageReportRef, page_report_status = @PageReportStatus,
      context_user = @ContextUser, updated = getdate()
  WHERE report_page_instance_ref = @ReportPageInstanceRef;
END
GO

IF OBJECT_ID('dbo.usp_getReportPropsFromReportRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getReportPropsFromReportRef;
GO
CREATE PROCEDURE dbo.usp_getReportPropsFromReportRef
  @ReportRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT report_name AS ReportName, report_file_name_old AS ReportFileNameOld,
         report_file_name_new AS ReportFileNameNew, report_status AS ReportStatus,
         asp_file_name_new AS ASPFileNameNew
  FROM report
  WHERE report_ref = @ReportRef;
END
GO

IF OBJECT_ID('dbo.usp_getReportPageInstsRefFromReportRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getReportPageInstsRefFromReportRef;
GO
CREATE PROCEDURE dbo.usp_getReportPageInstsRefFromReportRef
  @ReportRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT report_page_instance_ref AS ReportPageInstance_Ref
  FROM report_page_instance
  WHERE report_ref = @ReportRef
  ORDER BY page_report_ref, report_page_instance_ref;
END
GO

IF OBJECT_ID('dbo.usp_getReportDefParamPropsFromReportRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getReportDefParamPropsFromReportRef;
GO
CREATE PROCEDURE dbo.usp_getReportDefParamPropsFromReportRef
  @ReportRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT report_parameter_definition_ref AS ReportParameterDefinition_REF, report_ref AS Report_REF,
         parameter_pass_name AS parameterpassname, parameter_name AS Parametername,
         parameter_default_value AS ParameterDefaultValue, parameter_value_type AS ParameterValueType,
         parameter_order AS ParameterOrder, parameter_prompt AS ParameterPrompt
  FROM report_parameter_definition
  WHERE report_ref = @ReportRef
  ORDER BY parameter_order, report_parameter_definition_ref;
END
GO

-- The highest page report ref of the report so far, 0 when it has no page instance.
IF OBJECT_ID('dbo.usp_getnextPageInstanceRefFromReportRef', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_getnextPageInstanceRefFromReportRef;
GO
CREATE PROCEDURE dbo.usp_getnextPageInstanceRefFromReportRef
  @ReportRef int
AS
BEGIN
  SET NOCOUNT ON;
  SELECT isNull(max(page_report_ref), 0) AS maxPageReport_Ref
  FROM report_page_instance
  WHERE report_ref = @ReportRef;
END
GO

IF OBJECT_ID('dbo.usp_updateReport', 'P') IS NOT NULL
  DROP PROCEDURE dbo.usp_updateReport;
GO
CREATE PROCEDURE dbo.usp_updateReport
  @ReportRef int,
  @ReportName varchar(255),
  @ReportStatus int,
  @ContextUser varchar(255)
AS
BEGIN
  SET NOCOUNT ON;
  UPDATE report
  SET report_name = @ReportName, report_status = @ReportStatus, context_user = @ContextUser, updated = getdate()
  WHERE report_ref = @ReportRef;
END
GO
