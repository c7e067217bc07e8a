/*
 * Makes a document from a template, fills its bookmarks with values read from a database, adds
 * period and course tables at one bookmark and saves the result. GenerateCPDDocument drives the
 * run: SetOptions opens the document, the queued statements and then BuildStatement fill it, and
 * ClearOptions saves and releases it. Query columns go to the bookmarks that bear their names. The
 * connection string is kept in the object, so one passed to a call stays in force for later calls.
 * Work on the document needs SetOptions first; ReturnAddress needs only a connection string.
 */
#include "tarnbeck/word_doc.h"

#include <iostream>
#include <string>
#include <string_view>

#include "data/connection.h"
#include "data/recordset.h"
#include "docengine/application.h"
#include "docengine/document.h"
#include "docengine/selection.h"
#include "docengine/table.h"
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "frame/error_trap.h"
#include "platform/decimal.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using docengine::kUnitLine;

constexpr std::u16string_view kStatementBookmark = u"CPDStatement";
constexpr std::u16string_view kLineEnd = u"\r\n";
// Must stay the same character as the "|" written out in the row texts below, since ConvertToTable
// cuts cells at it.
constexpr char16_t kSeparator = u'|';

// The aliases double as bookmark names in the template, so renaming one here unlinks its bookmark.
// An alias containing "Address" would be read as a location key by FillBookmarksFromSql. The
// programme key is appended after the last "= ".
constexpr std::u16string_view kProgrammeSql =
    u"SELECT ip.value AS programmeValue, convert(varchar, ip.start_date, 106) AS programmeStart, "
    u"convert(varchar, ip.end_date, 106) AS programmeEnd, ips.lookup_full_desc AS programmeStatus, "
    u"cgl.lookup_full_desc AS programmeGrade, cp.description AS programmeName, cpu.lookup_full_desc AS "
    u"programmeUnit FROM cpd_programme cp, ind_programme ip LEFT JOIN lookup ips ON ip.status = ips.lookup_ref "
    u"LEFT JOIN cpd_grade cg ON ip.grade_ref = cg.grade_ref LEFT JOIN lookup cgl ON cg.grade_lookup_ref = "
    u"cgl.lookup_ref, lookup cpu WHERE cp.programme_ref = ip.programme_ref AND cpu.lookup_ref = cp.unit AND "
    u"ip.ind_prog_ref = ";

// The key goes between the two pieces.
constexpr std::u16string_view kPeriodSqlHead =
    u"SELECT cp.period_ref AS periodRef, cp.description AS periodDesc, ip.value AS periodValue, "
    u"convert(varchar, ip.start_date, 106) AS periodStart, convert(varchar, ip.end_date, 106) AS periodEnd, "
    u"cgl.lookup_full_desc AS periodGrade, cc.description AS courseDesc, ic.value AS courseValue, ic.detail AS "
    u"courseDescription, isNull(co.description, '') AS obj_desc, convert(varchar, ic.start_date, 106) AS "
    u"courseStart, convert(varchar, ic.end_date, 106) AS courseEnd FROM ind_period ip  LEFT JOIN cpd_grade cg "
    u"ON ip.grade_ref = cg.grade_ref LEFT JOIN lookup cgl ON cg.grade_lookup_ref = cgl.lookup_ref, cpd_period "
    u"cp, ind_cpd ic LEFT JOIN cpd_source cs ON cs.ind_cpd_ref = ic.ind_CPD_ref LEFT JOIN cpd_object co ON "
    u"co.object_ref = cs.object_ref, cpd_course cc WHERE cp.period_ref = ip.period_ref AND cc.course_ref = "
    u"ic.course_ref AND ip.ind_period_ref = ic.ind_period_ref AND ip.ind_prog_ref = ";
// BuildStatement starts a new table whenever periodRef changes from one row to the next, so this
// order decides how courses are grouped as well as how they are listed.
constexpr std::u16string_view kPeriodSqlTail =
    u" ORDER BY ip.start_date asc, ip.end_date asc, ic.start_date asc, ic.end_date asc";

// The location key goes at the end.
constexpr std::u16string_view kAddressSql =
    u"SELECT display_name, building_number, building_name, address1, address2, address3, town, county, "
    u"postcode, country FROM location l WHERE l.location_ref = ";

// The text of a column as the statement writes it: a null is the empty text.
std::u16string Text(const data::Recordset& rows, std::u16string_view column) {
  return ToTextNullAsEmpty(rows.Value(column));
}

// Strips leading spaces only; tabs and trailing spaces stay. A text of nothing but spaces becomes
// empty, which is how ReturnAddress comes to skip a blank column.
std::u16string LeftTrimmed(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  return first == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(first));
}

// Steps to the end of the next line, writes `cells` there and turns it into a table, cut at the separator.
docengine::Table WriteTableLine(docengine::Selection& selection, std::u16string_view cells) {
  selection.MoveDown(kUnitLine);
  selection.EndOf(kUnitLine);
  selection.InsertAfter(cells);
  return selection.ConvertToTable(kSeparator);
}

// A query on its own connection, closed with it.
class Query {
 public:
  // If either Open throws, ~Query does not run, as the object was never completed; the members are
  // still destroyed and the error goes on to the caller.
  Query(const std::u16string& connection_string, const std::u16string& sql) {
    connection_.Open(connection_string, u"", u"", -1);
    rows_.Open(sql, connection_, -1, -1, -1);
  }
  ~Query() {
    rows_.Close();
    connection_.Close();
  }
  // Eof is asked only of an open recordset, so a statement that leaves it closed counts as one
  // without rows.
  bool HasRow() const { return rows_.IsOpen() && !rows_.Eof(); }
  data::Recordset& rows() { return rows_; }

 private:
  // Declared before rows_ and therefore destroyed after it, so the recordset never outlives its
  // connection.
  data::Connection connection_;
  data::Recordset rows_;
};

}  // namespace

WordDoc::WordDoc() = default;
WordDoc::~WordDoc() = default;

// Queues a statement for RunSqlBookmarks. Running the queue does not empty it, so a second
// GenerateCPDDocument on the same object runs the same statements again. A full queue raises an
// error to the caller instead of dropping the statement.
void WordDoc::AddSqlBookMark(std::u16string& sqlStatement) {
  if (sql_count_ >= kSqlSlots) {
    Raise(err::kSubscriptOutOfRange, u"AddSqlBookMark keeps " + Decimal(kSqlSlots) + u" statements");
  }
  sql_statements_[static_cast<size_t>(sql_count_)] = sqlStatement;
  ++sql_count_;
}

// False has several causes. A missing statement bookmark gives false, yet the document is still
// saved and ErrNo and ErrDesc are left as they were. A failed save, or an error caught here, sets
// both.
bool WordDoc::GenerateCPDDocument(std::u16string& templateName, std::u16string& saveName,
                                  const std::optional<std::u16string>& connectionString,
                                  const std::optional<uint8_t>& protectDoc) {
  bool result = true;
  try {
    if (connectionString && !connectionString->empty()) dns_connection_string_ = *connectionString;
    if (!SetOptions(templateName)) result = false;
    if (sql_count_ > 0) RunSqlBookmarks();
    // A key of zero or less means no programme was chosen: the statement is skipped and that is no
    // failure.
    if (ind_programme_ref_ > 0 && !BuildStatement()) result = false;
    if (!ClearOptions(saveName, protectDoc)) result = false;
  } catch (const std::exception& exception) {
    const Error error = frame::AsError(exception);
    err_no_ = Decimal(error.number());
    err_desc_ = error.description();
    Release();  // the document is not saved, and nothing of it stays behind
    return false;
  }
  return result;
}

// Opens a new document on the template, first closing whatever an earlier call left open.
bool WordDoc::SetOptions(std::u16string& templateName) {
  Release();
  auto app = std::make_unique<docengine::Application>();
  app->set_visible(false);
  word_document_ = &app->AddDocument(ToUtf8(templateName));
  // The member takes the application only after AddDocument has succeeded; if that throws, both
  // members are still null from Release. Moving the unique_ptr does not move the application
  // itself, so the document pointer just taken stays good.
  word_app_ = std::move(app);
  return true;
}

bool WordDoc::ClearOptions(std::u16string& saveName, const std::optional<uint8_t>& protectDoc) {
  // Protection comes before saving so that the saved file carries it. This line is outside the
  // try: an error here reaches a direct caller as an exception and leaves the document open, while
  // a failed save is reported by returning false.
  if (protectDoc) OpenDocument().Protect(*protectDoc);
  try {
    OpenDocument().SaveAs(ToUtf8(saveName));
    Release();
    return true;
  } catch (const std::exception& exception) {
    // No one is at a server to read a message box: the report goes to the host's log, and to
    // ErrNo/ErrDesc so that the caller can tell why the save failed.
    const Error error = frame::AsError(exception);
    std::cerr << "Word Error: " << error.number() << ": " << ToUtf8(error.description()) << std::endl;
    err_no_ = Decimal(error.number());
    err_desc_ = error.description();
    Release();
    return false;
  }
}

// A bookmark the template lacks gives false and no error. FillBookmarksFromSql ignores that
// result, so a query may return columns the template has no place for.
bool WordDoc::AddBookmarkField(std::u16string& bookName, std::u16string& bookValue) {
  docengine::Document& document = OpenDocument();
  if (!document.BookmarkExists(bookName)) return false;
  document.SetBookmarkText(bookName, bookValue);
  return true;
}

// Joins the filled columns of one location into a single text; an unknown key gives the empty
// text. With delimiter ", ", number "7", address1 "Station Road" and town "Leeds", the text grows
// from "7" to "7 Station Road, " to "7 Station Road, Leeds, ", and the last delimiter is then cut
// off.
Variant WordDoc::ReturnAddress(int32_t& LocationRef, std::u16string& AddressDeliminator,
                               const std::optional<std::u16string>& connectionString) {
  if (connectionString && !connectionString->empty()) dns_connection_string_ = *connectionString;
  Query query(dns_connection_string_, std::u16string(kAddressSql) + Decimal(LocationRef));
  if (!query.HasRow()) return Variant(std::u16string());

  const auto value = [&](std::u16string_view column) { return LeftTrimmed(Text(query.rows(), column)); };
  const std::u16string& delimiter = AddressDeliminator;
  std::u16string text;
  // A building number or name not closed by address1 is followed by a space before the next column,
  // so that "7" and "Station Road" do not run together.
  bool open_line = false;
  if (const std::u16string number = value(u"building_number"); !number.empty()) {
    text = number;
    open_line = true;
  }
  if (const std::u16string name = value(u"building_name"); !name.empty()) {
    text += u" " + name;
    open_line = true;
  }
  if (const std::u16string address1 = value(u"address1"); !address1.empty()) {
    text += u" " + address1 + delimiter;
    open_line = false;
  }
  for (std::u16string_view column : {u"address2", u"address3", u"town", u"county", u"postcode", u"country"}) {
    const std::u16string part = value(column);
    if (part.empty()) continue;
    // Reached with open_line set when address1 is empty: name "Mill House" and town "Leeds" give
    // "Mill House Leeds", with no delimiter between them.
    if (open_line) text += u" ";
    open_line = false;
    text += part + delimiter;
  }
  // The building name and address1 bring a leading space even when nothing stands before them; it
  // is dropped here.
  text = LeftTrimmed(text);
  // The size test has to precede substr: for an empty text and a two-character delimiter the
  // subtraction would wrap round and substr would throw.
  if (!delimiter.empty() && text.size() >= delimiter.size() &&
      std::u16string_view(text).substr(text.size() - delimiter.size()) == delimiter) {
    text.resize(text.size() - delimiter.size());
  }
  return Variant(text);
}

void WordDoc::RunSqlBookmarks() {
  for (int16_t slot = 0; slot < sql_count_; ++slot) {
    // The empty second argument keeps the current connection string. An error in one statement
    // ends the loop, and the later statements do not run.
    FillBookmarksFromSql(sql_statements_[static_cast<size_t>(slot)], std::u16string());
  }
}

// Writes the first row of a query into the document, one bookmark per column; further rows are
// ignored, and without a row the bookmarks stay as they are.
void WordDoc::FillBookmarksFromSql(const std::u16string& sql, const std::u16string& connection_string) {
  if (!connection_string.empty()) dns_connection_string_ = connection_string;
  Query query(dns_connection_string_, sql);
  if (!query.HasRow()) return;
  data::Recordset& rows = query.rows();
  const data::Fields fields = rows.fields();
  const int32_t count = fields.Count();
  for (int32_t index = 0; index < count; ++index) {
    std::u16string name = fields.Item(index).Name();
    const Variant field_value = fields.Item(index).Value();
    std::u16string value;
    // The match is case-sensitive and finds the word anywhere in the name: "homeAddress" is looked
    // up as a location, "homeaddress" is written as plain text.
    if (name.find(u"Address") == std::u16string::npos) {
      value = platform::TrimSpaces(ToTextNullAsEmpty(field_value));
    } else {
      // An address column holds a location key: a null or a text that is no number fails.
      int32_t location =
          ToInt32(field_value.IsNull() ? field_value : Variant(platform::TrimSpaces(ToText(field_value))));
      std::u16string line_end(kLineEnd);
      // Opens a second connection while this query is still open. nullopt makes it use the
      // connection string already in force.
      value = ToText(ReturnAddress(location, line_end, std::nullopt));
    }
    AddBookmarkField(name, value);
  }
}

// Fills the programme bookmarks, then writes for each period a small heading table followed by a
// table of its courses. Returns false, with nothing written, when the template has no statement
// bookmark.
bool WordDoc::BuildStatement() {
  docengine::Document& document = OpenDocument();
  if (!document.BookmarkExists(kStatementBookmark)) return false;
  FillBookmarksFromSql(std::u16string(kProgrammeSql) + Decimal(ind_programme_ref_), std::u16string());

  const std::u16string sql =
      std::u16string(kPeriodSqlHead) + Decimal(ind_programme_ref_) + std::u16string(kPeriodSqlTail);
  Query query(dns_connection_string_, sql);
  // From here on the selection is the write position, shared with WriteTableLine and
  // WriteCourseTable. The steps depend on where the previous one left it, so their order matters.
  document.SelectBookmark(kStatementBookmark);
  docengine::Selection& selection = word_app_->selection();

  // Period keys are 32-bit as every key is: the statement does not stop at a key above 32767.
  int32_t last_period = 0;
  // Gathers the course lines of the current period until its key changes. For keys 5, 5, 8 the
  // first row writes the heading of 5, the third writes the courses of 5 and then the heading of
  // 8, and the call after the loop writes the courses of 8.
  std::u16string course_rows;
  for (data::Recordset& rows = query.rows(); query.HasRow(); rows.MoveNext()) {
    const int32_t period = ToInt32(rows.Value(u"periodRef"));
    if (period != last_period) {
      // Empty only before the first period, when there is no earlier course table to finish.
      if (!course_rows.empty()) WriteCourseTable(course_rows);
      selection.InsertParagraphBefore();
      WriteTableLine(selection, u"Period Name:|" + Text(rows, u"periodDesc"));
      WriteTableLine(selection, u"Start:|" + Text(rows, u"periodStart") + u"|End:|" + Text(rows, u"periodEnd"));
      docengine::Table table =
          WriteTableLine(selection, u"Value:|" + Text(rows, u"periodValue") + u"|Grade:|" + Text(rows, u"periodGrade"));
      table.AutoFitBehavior(docengine::kAutoFitContent);
      table.AutoFormat(0);
      // Rows and columns count from 1 and take the three lines above as rows of one table. The
      // cells named are the labels: "Period Name:" in row 1, "Start:" and "End:" in row 2,
      // "Value:" and "Grade:" in row 3. The first pair is spelled out so that the type of the list
      // can be deduced.
      for (const auto& [row, column] : {std::pair{1, 1}, {2, 1}, {2, 3}, {3, 1}, {3, 3}}) {
        table.SetCellBold(row, column, true);
      }
      course_rows.clear();
    }
    // The objective joins the course name in one cell, as "First Aid - Safety", or is left out
    // with its dash when empty. The query yields one row per objective, so a course with two of
    // them is listed twice.
    std::u16string objective = Text(rows, u"obj_desc");
    if (!objective.empty()) objective = u" - " + objective;
    last_period = period;
    // The order of the cells must match the heading line in WriteCourseTable, and the line end
    // closes the table row.
    course_rows += Text(rows, u"courseDesc") + objective + u"|" + Text(rows, u"courseValue") + u"|" +
                   Text(rows, u"courseStart") + u"|" + Text(rows, u"courseEnd") + u"|" +
                   Text(rows, u"courseDescription") + std::u16string(kLineEnd);
  }
  // The last period has no following key change to trigger its table, so it is written here. When
  // the query has no rows, this still writes a table with headings alone.
  WriteCourseTable(course_rows);
  return true;
}

// Uses word_app_ without a check, so it may be called only while a document is open;
// BuildStatement makes sure of that through OpenDocument.
void WordDoc::WriteCourseTable(const std::u16string& rows) {
  docengine::Selection& selection = word_app_->selection();
  selection.MoveDown(kUnitLine);
  selection.InsertParagraphBefore();
  docengine::Table table =
      WriteTableLine(selection, u"Name|Value|Start|End|Description" + std::u16string(kLineEnd) + rows);
  // A negative format is replaced by 0 in the member itself, so WordTableFormat also reads 0
  // afterwards.
  if (word_table_format_ < 0) word_table_format_ = 0;
  docengine::TableFormatOptions options;
  options.borders = options.shading = options.font = options.color = options.heading_rows = true;
  options.last_row = options.first_column = options.last_column = false;
  table.AutoFormat(word_table_format_, options);
  // Steps on from the finished table, so that the heading of the next period is written after it.
  selection.MoveDown(kUnitLine);
  selection.EndOf(kUnitLine);
}

// Turns a call made before SetOptions, or after the document was released, into a raised error in
// place of a null dereference.
docengine::Document& WordDoc::OpenDocument() {
  if (word_document_ == nullptr) Raise(err::kObjectNotSet, u"no document is open (SetOptions opens one)");
  return *word_document_;
}

// Can be called repeatedly, and with nothing open. The document pointer does not own its document,
// so it is cleared before the application goes.
void WordDoc::Release() {
  word_document_ = nullptr;
  if (word_app_) word_app_->Quit();
  word_app_.reset();
}

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::Property;

// The late-bound interface of WordDoc, in slot order.
const frame::MemberTable& WordDoc::Members() const {
  // Built on the first call and shared by all WordDoc objects. Each argument list follows the
  // parameter order of its method, with Opt for the std::optional ones.
  static const frame::MemberTable table(
      u"WordDoc",
      {
          Property<&WordDoc::GetDNSConnectionString, &WordDoc::PutDNSConnectionString>(u"DNSConnectionString"),
          Property<&WordDoc::GetIndProgrammeRef, &WordDoc::PutIndProgrammeRef>(u"IndProgrammeRef"),
          Property<&WordDoc::GetWordTableFormat, &WordDoc::PutWordTableFormat>(u"WordTableFormat"),
          Property<&WordDoc::GetErrNo, &WordDoc::PutErrNo>(u"ErrNo"),
          Property<&WordDoc::GetErrDesc, &WordDoc::PutErrDesc>(u"ErrDesc"),
          Method<&WordDoc::AddSqlBookMark>(u"AddSqlBookMark", {Arg(u"sqlStatement")}),
          Method<&WordDoc::GenerateCPDDocument>(u"GenerateCPDDocument", {Arg(u"templateName"), Arg(u"saveName"),
                                                                         Opt(u"connectionString"), Opt(u"protectDoc")}),
          Method<&WordDoc::SetOptions>(u"SetOptions", {Arg(u"templateName")}),
          Method<&WordDoc::ClearOptions>(u"ClearOptions", {Arg(u"saveName"), Opt(u"protectDoc")}),
          Method<&WordDoc::AddBookmarkField>(u"AddBookmarkField", {Arg(u"bookName"), Arg(u"bookValue")}),
          Method<&WordDoc::ReturnAddress>(u"ReturnAddress",
                                          {Arg(u"LocationRef"), Arg(u"AddressDeliminator"), Opt(u"connectionString")}),
      });
  return table;
}

TARNBECK_REGISTER_CLASS(WordDoc)

}  // namespace tarnbeck
