// Document: a word-processing document made from a template (.dotx or .docx), as the word-processor's
// document object: bookmarks, the selection, protection, save as. The whole package is held in
// memory; nothing is written until SaveAs.
//
// Bookmark names compare without regard to ASCII case, as the word-processor's do. A bookmark that
// is written or selected must start and end in one paragraph and hold no other bookmark; a template
// that names two bookmarks alike is refused.
//
// Thread rules: one thread at a time. Ownership: owns its package, its XML trees and its selection.
#ifndef TARNBECK_DOCENGINE_DOCUMENT_H_
#define TARNBECK_DOCENGINE_DOCUMENT_H_

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "docengine/package.h"
#include "docengine/selection.h"

namespace tarnbeck::docengine {

// Protection types, as the word-processor numbers them.
inline constexpr int32_t kAllowOnlyRevisions = 0;
inline constexpr int32_t kAllowOnlyComments = 1;
inline constexpr int32_t kAllowOnlyFormFields = 2;
inline constexpr int32_t kAllowOnlyReading = 3;

class Document {
 public:
  // A new document based on the template at `path`. Errors: those of Package::Read; 5 when the
  // package has no main document part, is of another kind (a macro-enabled one, say), its document
  // is not well-formed XML or no WordprocessingML, or two bookmarks share a name.
  static std::unique_ptr<Document> FromTemplate(const std::string& path);

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  bool BookmarkExists(std::u16string_view name) const;
  // Replaces the bookmark's content by `text` (line ends become line breaks, tabs tabs); the bookmark
  // then encloses the new text. Errors: 5941 when there is no such bookmark; 5 when it spans
  // paragraphs or cells or holds another bookmark.
  void SetBookmarkText(std::u16string_view name, std::u16string_view text);
  // Places the selection on the bookmark's content. Errors: as SetBookmarkText.
  void SelectBookmark(std::u16string_view name);

  Selection& selection() { return selection_; }

  // Protects the document (enforced in its settings) with the protection type. Errors: 5 for a type
  // other than 0 to 3.
  void Protect(int32_t type);

  // Writes the document, as a .docx, to `path` through a temporary file beside it that is renamed
  // onto `path` when complete: a failure leaves `path` as it was and no temporary file behind.
  // Errors: 75 when the file cannot be written.
  void SaveAs(const std::string& path);

 private:
  struct Bookmark {
    std::u16string name;
    pugi::xml_node start;
    pugi::xml_node end;
  };

  Document(Package package, std::string main_part);
  // The bookmark named `name`, checked to lie within one paragraph.
  const Bookmark& Simple(std::u16string_view name) const;
  pugi::xml_node Settings();

  Package package_;
  std::string main_part_;
  pugi::xml_document content_types_;
  pugi::xml_document main_;
  pugi::xml_document settings_;
  std::string settings_part_;
  bool settings_loaded_ = false;
  std::unordered_map<std::u16string, Bookmark> bookmarks_;  // by folded name
  Selection selection_;
};

}  // namespace tarnbeck::docengine

#endif  // TARNBECK_DOCENGINE_DOCUMENT_H_
