// WordDoc's statement document with every database statement failing in turn (fault_sweep.h), on the
// demo association's CPD programme: GenerateCPDDocument catches every failure into ErrNo and ErrDesc
// and gives false, SysDebug or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_sweep.h"
#include "frame/module_state.h"
#include "support/docx_fixture.h"
#include "support/temp_dir.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

// A template with every bookmark the statement fills, the statement's own last.
std::string StatementBody() {
  std::string body = Paragraph("CPD statement");
  int id = 1;
  for (const char* name : {"memberName", "HomeAddress", "programmeName", "programmeValue", "programmeUnit",
                           "programmeStart", "programmeEnd", "programmeStatus", "programmeGrade", "CPDStatement"}) {
    body += Paragraph("", name, id++);
  }
  return body;
}

Outcome CaughtIntoErrNo(const Failure& failure) {
  Outcome out;
  out.result = "B:False";
  out.last_error = std::to_string(failure.error.number()) + " " + ToUtf8(failure.error.description());
  return out;
}

TEST(WordDocFaults, GenerateCPDDocumentEveryStatementFailsInTurn) {
  TempDir dir;
  const std::string template_path = dir.File("statement.dotx");
  const std::string save_path = dir.File("statement.docx");
  WriteTemplate(template_path, DocumentXml(StatementBody()));
  int saved = 0;  // runs that made the document: the clean ones at least
  SweepMember({"WordDoc.GenerateCPDDocument", "", WithDemo::kYes,
               [&] {
                 std::shared_ptr<Object> doc = CreateObject(u"tarnbeck.WordDoc");
                 std::vector<Variant> programme{Variant(int32_t{1})};
                 CallByName(doc, u"IndProgrammeRef", CallKind::kPropertyPut, programme);
                 std::vector<Variant> args{Variant(FromUtf8(template_path)), Variant(FromUtf8(save_path)),
                                           Variant(frame::CurrentModuleState().ConnectionString)};
                 Outcome out;
                 out.result = TaggedResult(CallByName(doc, u"GenerateCPDDocument", CallKind::kMethod, args));
                 if (out.result == "B:True") ++saved;
                 std::vector<Variant> none;
                 out.last_error = ToUtf8(CallByName(doc, u"ErrNo", CallKind::kPropertyGet, none).string()) + " " +
                                  ToUtf8(CallByName(doc, u"ErrDesc", CallKind::kPropertyGet, none).string());
                 return out;
               },
               CaughtIntoErrNo});
  EXPECT_GE(saved, 2) << "the clean runs did not make the document";
}

}  // namespace
}  // namespace tarnbeck::testing
