// The CPD statement download: a member's programme made into a .docx by WordDoc from the society's
// template, sent as an attachment. The document is built into a temporary file of its own, which is
// removed once read.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/general_sql.h"
#include "platform/decimal.h"
#include "site/page.h"
#include "site/rows.h"
#include "site/staff_password.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// Removes the file when the request ends, however it ends.
class TemporaryFile {
 public:
  // Only a name is made here; nothing is on disk until WordDoc writes to it. The random part keeps
  // two requests running at once from sharing a path.
  TemporaryFile()
      : path_((std::filesystem::temp_directory_path() / ("tarnbeck-cpd-" + RandomHex(12) + ".docx")).string()) {}
  // The result of unlink is ignored, so a name that was never written, as when generation fails
  // early, passes without notice.
  ~TemporaryFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void Statement(PageRequest& page) {
  const int32_t programme = page.Number("programme");
  std::vector<Row> rows =
      QueryRows(u"SELECT individual_ref FROM ind_programme WHERE ind_prog_ref = " + Decimal(programme));
  if (rows.empty()) {
    throw PageError(404, "There is no CPD programme " + std::to_string(programme) + ".");
  }
  // The member comes from the programme's own row and not from the request, so the name and
  // address printed are those of the person the programme belongs to.
  const int32_t individual = rows[0].Number(u"individual_ref");
  if (page.template_path().empty() || !std::filesystem::exists(page.template_path())) {
    throw std::runtime_error("the CPD template " + page.template_path() + " is missing");
  }
  std::shared_ptr<Object> document = CreateObject(u"tarnbeck.WordDoc");
  PutProperty(document, u"IndProgrammeRef", Variant(programme));
  PutProperty(document, u"WordTableFormat", Variant(int16_t{4}));
  // The LEFT JOIN keeps the member's row when there is no open main address; HomeAddress is then
  // null and the name still comes through.
  Call(document, u"AddSqlBookMark",
       {Variant(std::u16string(
           u"SELECT i.title + ' ' + i.forenames + ' ' + i.surname AS memberName, il.location_ref AS HomeAddress FROM "
           u"individual i LEFT JOIN individual_loc il ON il.individual_ref = i.individual_ref AND il.main_location = "
           u"'Y' AND il.valid_to IS NULL WHERE i.individual_ref = " +
           Decimal(individual)))});
  // Declared before the generate call so that its destructor runs on the throw below as well as on
  // a normal return.
  TemporaryFile file;
  const bool made = ToBool(Call(document, u"GenerateCPDDocument",
                                {Variant(FromUtf8(page.template_path())), Variant(FromUtf8(file.path())),
                                 Variant(frame::CurrentConnectionString()), Variant(uint8_t{3})}));
  if (!made) {
    throw std::runtime_error("GenerateCPDDocument failed: " + ToUtf8(ToText(GetProperty(document, u"ErrNo"))) + ": " +
                             ToUtf8(ToText(GetProperty(document, u"ErrDesc"))));
  }
  // The whole document is copied into memory while the file still exists. Locals go in reverse
  // order, so the stream is closed before `file` unlinks the path.
  std::ifstream in(file.path(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Programme 12 is offered as cpd-statement-12.docx.
  page.response().set_header("Content-Disposition",
                             "attachment; filename=\"cpd-statement-" + std::to_string(programme) + ".docx\"");
  page.response().set_content(bytes.str(), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
}

}  // namespace

void AddCpdStatementPage(Routes& routes) { routes.Get("/cpd/statement", Statement); }

}  // namespace tarnbeck::site
