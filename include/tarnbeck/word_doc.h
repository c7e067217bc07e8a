// WordDoc: a member's continuing professional development (CPD) statement as a word-processing
// document, made from a template: bookmarks filled from SQL statements and from the programme, and
// at the bookmark "CPDStatement" a table per period followed by a table of its courses.
//
// The template is a .dotx or .docx; the saved file is always a .docx. The statement's steps move down
// from the bookmark "CPDStatement", so it belongs in the document's last paragraph (text after it
// ends up above the statement). Texts are stored as text: markup characters stay characters, and
// characters XML cannot hold (control characters) become U+FFFD.
//
// GenerateCPDDocument runs the whole cycle (open the template, fill, build, protect, save) and
// catches every error into ErrNo/ErrDesc; the steps are public as well. Whatever way a cycle ends,
// the document is released and no temporary file is left; a saved file is either complete or, when
// the save fails, the file that was there before.
//
// Thread rules: used on the thread that created it. Ownership: the host holds it; it owns its open
// document (between SetOptions and ClearOptions) and its registered statements.
#ifndef TARNBECK_WORD_DOC_H_
#define TARNBECK_WORD_DOC_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

namespace docengine {
class Application;
class Document;
}  // namespace docengine

class TARNBECK_EXPORT WordDoc final : public BoundObject {
 public:
  // The number of statements AddSqlBookMark keeps.
  static constexpr int16_t kSqlSlots = 11;

  WordDoc();
  ~WordDoc() override;

  const std::u16string& GetDNSConnectionString() const { return dns_connection_string_; }
  void PutDNSConnectionString(const std::u16string& value) { dns_connection_string_ = value; }
  int32_t GetIndProgrammeRef() const { return ind_programme_ref_; }
  void PutIndProgrammeRef(int32_t value) { ind_programme_ref_ = value; }
  int16_t GetWordTableFormat() const { return word_table_format_; }
  void PutWordTableFormat(int16_t value) { word_table_format_ = value; }
  const std::u16string& GetErrNo() const { return err_no_; }
  void PutErrNo(const std::u16string& value) { err_no_ = value; }
  const std::u16string& GetErrDesc() const { return err_desc_; }
  void PutErrDesc(const std::u16string& value) { err_desc_ = value; }

  // Registers a statement whose first row fills the bookmarks named as its columns. Errors: 9 when
  // kSqlSlots statements are registered already (nothing is stored).
  void AddSqlBookMark(std::u16string& sqlStatement);

  // The whole cycle; false when a step failed or the template has no "CPDStatement" bookmark while a
  // programme is set. Errors: none (caught into ErrNo/ErrDesc).
  bool GenerateCPDDocument(std::u16string& templateName, std::u16string& saveName,
                           const std::optional<std::u16string>& connectionString, const std::optional<uint8_t>& protectDoc);
  // Opens a new document from the template (a document still open is released first). Errors: those
  // of reading the template (53, 75, 5).
  bool SetOptions(std::u16string& templateName);
  // Protects the document when `protectDoc` is given (errors of that reach the caller: 91 without a
  // document, 5 for a type other than 0-3), then saves it and releases it. A failure to save is
  // reported on standard error as "Word Error: N: description", kept in ErrNo/ErrDesc, and gives
  // false.
  bool ClearOptions(std::u16string& saveName, const std::optional<uint8_t>& protectDoc);
  // Replaces the bookmark's content; false when the document has no such bookmark. Errors: 91 without
  // a document; 5 for a bookmark that spans paragraphs or cells or holds another.
  bool AddBookmarkField(std::u16string& bookName, std::u16string& bookValue);
  // The address of the location as one text, its lines joined by `AddressDeliminator`; empty for a
  // key without a location. Errors: those of the database.
  Variant ReturnAddress(int32_t& LocationRef, std::u16string& AddressDeliminator,
                        const std::optional<std::u16string>& connectionString);

  const frame::MemberTable& Members() const override;

 private:
  void RunSqlBookmarks();
  void FillBookmarksFromSql(const std::u16string& sql, const std::u16string& connection_string);
  bool BuildStatement();
  void WriteCourseTable(const std::u16string& rows);
  docengine::Document& OpenDocument();
  void Release();

  std::u16string dns_connection_string_;
  int32_t ind_programme_ref_ = 0;
  int16_t word_table_format_ = 0;
  std::u16string err_no_;
  std::u16string err_desc_;
  std::array<std::u16string, kSqlSlots> sql_statements_;
  int16_t sql_count_ = 0;
  std::unique_ptr<docengine::Application> word_app_;
  docengine::Document* word_document_ = nullptr;
};

}  // namespace tarnbeck

#endif  // TARNBECK_WORD_DOC_H_
