// The late-bound interface of WordDoc, in slot order.
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/word_doc.h"

namespace tarnbeck {

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::Property;

// As the table holds no object's data, all WordDoc objects share it. Each Arg/Opt list stands for
// its method's parameters in number and order. The Opt entries carry no default: the methods take
// std::optional there and tell an absent argument from a given one, as ClearOptions does with
// protectDoc.
const frame::MemberTable& WordDoc::Members() const {
  // Built on the first call. The entries are in slot order, so moving one changes the slots of
  // others.
  static const frame::MemberTable table(
      u"WordDoc",
      {
          Property<&WordDoc::GetDNSConnectionString, &WordDoc::PutDNSConnectionString>(u"DNSConnectionString"),
          Property<&WordDoc::GetIndProgrammeRef, &WordDoc::PutIndProgrammeRef>(u"IndProgrammeRef"),
          Property<&WordDoc::GetWordTableFormat, &WordDoc::PutWordTableFormat>(u"WordTableFormat"),
          Property<&WordDoc::GetErrNo, &WordDoc::PutErrNo>(u"ErrNo"),
          Property<&WordDoc::GetErrDesc, &WordDoc::PutErrDesc>(u"ErrDesc"),
          Method<&WordDoc::AddSqlBookMark>(u"AddSqlBookMark", {Arg(u"sqlStatement")}),
          Method<&WordDoc::GenerateCPDDocument>(
              u"GenerateCPDDocument",
              {Arg(u"templateName"), Arg(u"saveName"), Opt(u"connectionString"), Opt(u"protectDoc")}),
          Method<&WordDoc::SetOptions>(u"SetOptions", {Arg(u"templateName")}),
          Method<&WordDoc::ClearOptions>(u"ClearOptions", {Arg(u"saveName"), Opt(u"protectDoc")}),
          Method<&WordDoc::AddBookmarkField>(u"AddBookmarkField", {Arg(u"bookName"), Arg(u"bookValue")}),
          Method<&WordDoc::ReturnAddress>(u"ReturnAddress",
                                          {Arg(u"LocationRef"), Arg(u"AddressDeliminator"), Opt(u"connectionString")}),
      });
  // Stays valid for the caller because the table is static.
  return table;
}

TARNBECK_REGISTER_CLASS(WordDoc)

}  // namespace tarnbeck
