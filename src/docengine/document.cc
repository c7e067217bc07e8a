/*
 * Turns a word-processing template into a document held in memory, edits its XML trees and packs
 * them again. FromTemplate follows the package relationships to the main part, retypes a template
 * as a document, indexes the bookmarks and puts the selection on the body. The bookmarks and the
 * selection are handles into the one main tree, so nodes that an edit removes must not be used
 * through them afterwards. The settings tree is loaded, or made, when Protect first needs it.
 * SaveAs writes the trees over their parts in the package, which until then holds the main part as
 * it was read.
 */
#include "docengine/document.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docengine/wordml.h"
#include "platform/temp_names.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::docengine {
namespace {

constexpr int32_t kMissingMember = 5941;  // the requested member of the collection does not exist
constexpr int32_t kDefaultTextWidth = 9026;  // A4 less two margins of an inch, in twips

// Package names have no leading slash, but the PartName attributes in the content types do; a
// slash is put in front wherever the two meet.
constexpr char kRelationshipsPart[] = "_rels/.rels";
constexpr char kContentTypesPart[] = "[Content_Types].xml";
constexpr char kOfficeDocumentType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr char kSettingsType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
constexpr char kDocumentContentType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr char kTemplateContentType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr char kSettingsContentType[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";

void Parse(pugi::xml_document& tree, const std::string& bytes, const std::string& path, const std::string& part) {
  // parse_ws_pcdata_single keeps white space that is the sole content of its element, so a w:t
  // holding one space survives, while indentation between elements is dropped.
  const pugi::xml_parse_result result = tree.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) {
    RaiseNotDocument(path, u"its part " + FromUtf8(part) + u" is not well-formed XML (" +
                               FromUtf8(result.description()) + u")");
  }
}

// pugixml hands the output over in pieces, so write must append.
struct StringWriter final : pugi::xml_writer {
  std::string bytes;
  void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

// format_raw adds no indentation or line ends, which could otherwise become part of the content.
// The parser dropped the XML declaration, so save writes one of its own.
std::string Serialize(const pugi::xml_document& tree) {
  StringWriter writer;
  tree.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  // A member of a local object is not moved implicitly on return; without std::move the whole text
  // would be copied.
  return std::move(writer.bytes);
}

// The folder of a part name ("word/" for "word/document.xml"), and a relationship target resolved
// against it.
std::string Folder(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}
std::string Resolve(const std::string& folder, std::string target) {
  // A leading slash means the package root, whatever the folder; it is cut off because package
  // names have none.
  if (!target.empty() && target.front() == '/') return target.substr(1);
  std::string base = folder;
  // Each "../" takes one folder off the base: "../customXml/item1.xml" against "word/" cuts the
  // base to "word", whose folder is empty, and gives "customXml/item1.xml". An empty base stays
  // empty, so surplus steps end at the root.
  while (target.rfind("../", 0) == 0) {
    target.erase(0, 3);
    base = Folder(base.empty() ? base : base.substr(0, base.size() - 1));
  }
  return base + target;
}

// The relationships of "word/document.xml" are in "word/_rels/document.xml.rels".
std::string RelationshipsOf(const std::string& part) {
  const std::string folder = Folder(part);
  return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

// The key of bookmarks_: storing and looking up must both go through here, or names that differ in
// case would miss each other. Letters outside ASCII keep their case.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = AsciiLower(c);
  return folded;
}

bool SameAscii(std::string_view a, std::string_view b) {
  return EqualsIgnoreAsciiCase(FromUtf8(a), FromUtf8(b));
}

// The section's width between the margins, in twips.
int32_t TextWidth(pugi::xml_node body) {
  // A w:sectPr directly under the body describes the last section; those of earlier sections sit
  // in paragraph properties and are not looked at.
  pugi::xml_node section = body.child("w:sectPr");
  if (!section) return kDefaultTextWidth;
  // The fallbacks agree with kDefaultTextWidth: 11906 - 1440 - 1440 = 9026. A page 12240 wide with
  // the same margins gives 9360.
  const int32_t page = section.child("w:pgSz").attribute("w:w").as_int(11906);
  pugi::xml_node margins = section.child("w:pgMar");
  const int32_t width = page - margins.attribute("w:left").as_int(1440) - margins.attribute("w:right").as_int(1440);
  // Margins that leave 1000 twips or less, or a negative width, count as unusable and give the
  // default.
  return width > 1000 ? width : kDefaultTextWidth;
}

// Null stands for an unknown type; Protect turns it into an error.
const char* ProtectionEdit(int32_t type) {
  switch (type) {
    case kAllowOnlyRevisions:
      return "trackedChanges";
    case kAllowOnlyComments:
      return "comments";
    case kAllowOnlyFormFields:
      return "forms";
    case kAllowOnlyReading:
      return "readOnly";
    default:
      return nullptr;
  }
}

// The children of the settings element in their required order, as far as documentProtection.
const std::initializer_list<std::string_view> kSettingsOrder = {
    "w:writeProtection", "w:view", "w:zoom", "w:removePersonalInformation", "w:removeDateAndTime",
    "w:doNotDisplayPageBoundaries", "w:displayBackgroundShape", "w:printPostScriptOverText",
    "w:printFractionalCharacterWidth", "w:printFormsData", "w:embedTrueTypeFonts", "w:embedSystemFonts",
    "w:saveSubsetFonts", "w:saveFormsData", "w:mirrorMargins", "w:alignBordersAndEdges",
    "w:bordersDoNotSurroundHeader", "w:bordersDoNotSurroundFooter", "w:gutterAtTop", "w:hideSpellingErrors",
    "w:hideGrammaticalErrors", "w:activeWritingStyle", "w:proofState", "w:formsDesign", "w:attachedTemplate",
    "w:linkStyles", "w:stylePaneFormatFilter", "w:stylePaneSortMethod", "w:documentType", "w:mailMerge",
    "w:revisionView", "w:trackRevisions", "w:doNotTrackMoves", "w:doNotTrackFormatting", "w:documentProtection",
    "w:autoFormatOverride", "w:styleLockTheme", "w:styleLockQFSet", "w:defaultTabStop"};

}  // namespace

std::unique_ptr<Document> Document::FromTemplate(const std::string& path) {
  Package package = Package::Read(path);

  const std::string* relationships = package.Find(kRelationshipsPart);
  if (relationships == nullptr) RaiseNotDocument(path, u"it has no package relationships (_rels/.rels)");
  pugi::xml_document rels;
  Parse(rels, *relationships, path, kRelationshipsPart);
  std::string main_part;
  for (pugi::xml_node rel : rels.document_element().children("Relationship")) {
    if (std::strcmp(rel.attribute("Type").as_string(), kOfficeDocumentType) == 0) {
      // These relationships belong to the package itself, so targets resolve against the root. The
      // first match is taken.
      main_part = Resolve("", rel.attribute("Target").as_string());
      break;
    }
  }
  // Also reached when the relationship exists but its Target is empty.
  if (main_part.empty()) RaiseNotDocument(path, u"it names no main document part");

  const std::string* types = package.Find(kContentTypesPart);
  if (types == nullptr) RaiseNotDocument(path, u"it has no content types ([Content_Types].xml)");
  const std::string* main_bytes = package.Find(main_part);
  if (main_bytes == nullptr) {
    RaiseNotDocument(path, u"its main document part " + FromUtf8(main_part) + u" is missing");
  }

  // The constructor is private, out of reach of std::make_unique. The pointers types and
  // main_bytes stay good because moving the package hands over its vector's elements in place; a
  // Put before both parses below could break that.
  std::unique_ptr<Document> document(new Document(std::move(package), main_part));
  Parse(document->content_types_, *types, path, kContentTypesPart);
  // The main part's type: its Override, else the Default of its extension (part names and extensions
  // compare without regard to ASCII case).
  pugi::xml_node types_root = document->content_types_.document_element();
  pugi::xml_node type_node;
  for (pugi::xml_node node : types_root.children("Override")) {
    if (SameAscii("/" + main_part, node.attribute("PartName").as_string())) type_node = node;
  }
  // Remembered before type_node is filled from the defaults, since the two cases are retyped
  // differently below.
  const bool by_default = !type_node;
  if (by_default) {
    const size_t dot = main_part.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : main_part.substr(dot + 1);
    for (pugi::xml_node node : types_root.children("Default")) {
      if (SameAscii(extension, node.attribute("Extension").as_string())) type_node = node;
    }
  }
  // Without a match type_node is null and the type is empty, which ends in the refusal below.
  const std::string type = type_node.attribute("ContentType").as_string();
  if (type == kTemplateContentType) {
    // A Default speaks for every part with its extension, so changing it would retype other parts
    // too. The main part gets an Override of its own, which takes precedence.
    if (by_default) {
      type_node = types_root.append_child("Override");
      type_node.append_attribute("PartName") = ("/" + main_part).c_str();
      // Left empty here but needed: set_value below does nothing on an attribute that does not
      // exist.
      type_node.append_attribute("ContentType");
    }
    type_node.attribute("ContentType").set_value(kDocumentContentType);
  } else if (type != kDocumentContentType) {
    RaiseNotDocument(path, u"its main part is of the kind '" + FromUtf8(type) +
                               u"', not a document or template without macros");
  }

  Parse(document->main_, *main_bytes, path, main_part);
  pugi::xml_node root = document->main_.document_element();
  // Elements are looked up by their literal "w:" names throughout, so the root must bind that
  // prefix to the main namespace; under another prefix the lookups would find nothing.
  if (!wordml::IsNamed(root, "w:document") ||
      std::strcmp(root.attribute("xmlns:w").as_string(), wordml::kMainNamespace) != 0 || !root.child("w:body")) {
    RaiseNotDocument(path, u"its main part holds no WordprocessingML body");
  }
  pugi::xml_node body = root.child("w:body");

  // Bookmarks: every start with its end, by id.
  std::unordered_map<std::string, pugi::xml_node> ends;
  for (const pugi::xpath_node& found : body.select_nodes(".//w:bookmarkEnd")) {
    // emplace keeps the first end when several share an id.
    ends.emplace(found.node().attribute("w:id").as_string(), found.node());
  }
  for (const pugi::xpath_node& found : body.select_nodes(".//w:bookmarkStart")) {
    pugi::xml_node start = found.node();
    const std::u16string name = FromUtf8(start.attribute("w:name").as_string());
    // A bookmark without a name cannot be asked for, and two of them would clash as duplicates.
    if (name.empty()) continue;
    const auto end = ends.find(start.attribute("w:id").as_string());
    // A start without an end is still recorded, with a null end: it exists by name, and Simple
    // refuses it when it is to be used.
    const Bookmark bookmark{name, start, end == ends.end() ? pugi::xml_node() : end->second};
    // emplace fails when the folded name is taken, so "Total" and "TOTAL" clash.
    if (!document->bookmarks_.emplace(Folded(name), bookmark).second) {
      RaiseNotDocument(path, u"two bookmarks are named '" + name + u"'");
    }
  }
  // Replaces the placeholder made by the constructor, now that the body is parsed. Selection may
  // add a paragraph to a body that has none.
  document->selection_ = Selection(body, TextWidth(body));
  return document;
}

// The main tree is still empty here, so the selection starts on a null node; FromTemplate must
// assign the real one before handing the document out.
Document::Document(Package package, std::string main_part)
    : package_(std::move(package)), main_part_(std::move(main_part)), selection_(pugi::xml_node(), kDefaultTextWidth) {}

// True also for a bookmark that Simple would refuse, such as one that spans paragraphs.
bool Document::BookmarkExists(std::u16string_view name) const { return bookmarks_.count(Folded(name)) != 0; }

// The gate for writing and selecting: past it, start and end are siblings in one w:p with no
// bookmark marker between them, so callers can walk from one to the other without further checks.
// The reference stays good because bookmarks_ is filled in FromTemplate and not changed after.
const Document::Bookmark& Document::Simple(std::u16string_view name) const {
  const auto found = bookmarks_.find(Folded(name));
  if (found == bookmarks_.end()) {
    throw Error(kMissingMember, u"The requested member of the collection does not exist: there is no bookmark '" +
                                    std::u16string(name) + u"'");
  }
  const Bookmark& bookmark = found->second;
  const std::u16string quoted = u"the bookmark '" + bookmark.name + u"'";
  if (!bookmark.end) Raise(err::kInvalidArgument, quoted + u" has no end");
  pugi::xml_node paragraph = bookmark.start.parent();
  // Both markers must be direct children of the paragraph; one nested in another element, such as
  // a hyperlink, is refused too.
  if (!wordml::IsNamed(paragraph, "w:p") || bookmark.end.parent() != paragraph) {
    Raise(err::kInvalidArgument, quoted + u" spans paragraphs or table cells");
  }
  for (pugi::xml_node node = bookmark.start.next_sibling(); node != bookmark.end; node = node.next_sibling()) {
    // Running off the end of the paragraph means that the end marker, known to be in it, stands
    // before the start.
    if (!node) Raise(err::kInvalidArgument, quoted + u" ends before it starts");
    // SetBookmarkText removes everything between the markers. Another bookmark's marker in there,
    // at any depth, would go too and leave its entry in bookmarks_ pointing at a removed node.
    if (wordml::IsNamed(node, "w:bookmarkStart") || wordml::IsNamed(node, "w:bookmarkEnd") ||
        node.select_node(".//w:bookmarkStart | .//w:bookmarkEnd")) {
      Raise(err::kInvalidArgument, quoted + u" holds another bookmark");
    }
  }
  return bookmark;
}

void Document::SetBookmarkText(std::u16string_view name, std::u16string_view text) {
  const Bookmark& bookmark = Simple(name);
  pugi::xml_node paragraph = bookmark.start.parent();
  // The new text takes the formatting of the first run it replaces, else of the run before it.
  pugi::xml_node format;
  // Collected before the insertion: the new run lands between the same markers, and a later walk
  // would remove it as well.
  std::vector<pugi::xml_node> old;
  for (pugi::xml_node node = bookmark.start.next_sibling(); node != bookmark.end; node = node.next_sibling()) {
    if (!format && wordml::IsNamed(node, "w:r")) format = node;
    old.push_back(node);
  }
  // The bookmark is empty or holds no run directly. If no run precedes it either, format stays
  // null.
  if (!format) {
    for (pugi::xml_node node = bookmark.start.previous_sibling(); node; node = node.previous_sibling()) {
      if (wordml::IsNamed(node, "w:r")) {
        format = node;
        break;
      }
    }
  }
  pugi::xml_node run;
  // Empty text just clears the bookmark and leaves no empty run behind.
  if (!text.empty()) {
    run = wordml::InsertRun(paragraph, bookmark.end, format);
    wordml::AppendRunText(run, text);
  }
  // Last, because format may be one of these nodes and is needed for the insertion.
  for (pugi::xml_node node : old) paragraph.remove_child(node);
}

void Document::SelectBookmark(std::u16string_view name) {
  const Bookmark& bookmark = Simple(name);
  pugi::xml_node paragraph = bookmark.start.parent();
  // The range runs from the node after the start marker up to the end marker. For an empty
  // bookmark both are the end marker, which makes the selection an insertion point.
  selection_.SetRange(paragraph, bookmark.start.next_sibling(), paragraph, bookmark.end);
}

// Returns the root of the settings tree, loading or creating the part on the first call. Later
// calls return the same tree, so changes add up until SaveAs writes it.
pugi::xml_node Document::Settings() {
  if (settings_loaded_) return settings_.document_element();
  const std::string rels_part = RelationshipsOf(main_part_);
  pugi::xml_document rels;
  std::string settings_part;
  if (const std::string* bytes = package_.Find(rels_part)) {
    Parse(rels, *bytes, main_part_, rels_part);
    for (pugi::xml_node rel : rels.document_element().children("Relationship")) {
      if (std::strcmp(rel.attribute("Type").as_string(), kSettingsType) == 0) {
        settings_part = Resolve(Folder(main_part_), rel.attribute("Target").as_string());
      }
    }
  }
  // Null both when no relationship names a settings part and when the named part is absent from
  // the package; in the second case the part is made under the name already given.
  const std::string* settings_bytes = settings_part.empty() ? nullptr : package_.Find(settings_part);
  if (settings_bytes != nullptr) {
    Parse(settings_, *settings_bytes, main_part_, settings_part);
  } else {
    // A document without settings gets a settings part of its own.
    if (settings_part.empty()) {
      settings_part = Folder(main_part_) + "settings.xml";
      // Empty when the main part has no relationships part yet; otherwise the new entry joins
      // those read.
      if (!rels.document_element()) {
        pugi::xml_node root = rels.append_child("Relationships");
        root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
      }
      pugi::xml_node rel = rels.document_element().append_child("Relationship");
      rel.append_attribute("Id") = "rIdTarnbeckSettings";
      rel.append_attribute("Type") = kSettingsType;
      // The target is relative to the main part's folder: for "word/settings.xml" it is
      // "settings.xml".
      rel.append_attribute("Target") = settings_part.substr(Folder(main_part_).size()).c_str();
      // Stored at once because rels is local to this call. The content types and settings trees
      // are members and wait for SaveAs.
      package_.Put(rels_part, Serialize(rels));
    }
    pugi::xml_node root = settings_.append_child("w:settings");
    root.append_attribute("xmlns:w") = wordml::kMainNamespace;
    pugi::xml_node types = content_types_.document_element();
    pugi::xml_node override_node = types.append_child("Override");
    override_node.append_attribute("PartName") = ("/" + settings_part).c_str();
    override_node.append_attribute("ContentType") = kSettingsContentType;
  }
  settings_part_ = settings_part;
  // Set last, so that a parse error above does not leave the settings marked as loaded.
  settings_loaded_ = true;
  return settings_.document_element();
}

void Document::Protect(int32_t type) {
  // The type is checked before Settings is called, so a wrong one does not add a settings part to
  // the document.
  const char* edit = ProtectionEdit(type);
  if (edit == nullptr) {
    Raise(err::kInvalidArgument, u"the protection type is 0 (revisions), 1 (comments), 2 (forms) or 3 (read-only)");
  }
  pugi::xml_node settings = Settings();
  // A protection from the template or an earlier call goes with all its attributes, so just the
  // new one applies.
  settings.remove_child("w:documentProtection");
  // The schema fixes the order of the settings elements, so the new one is placed by
  // kSettingsOrder and not simply appended.
  pugi::xml_node protection = wordml::OrderedChild(settings, "w:documentProtection", kSettingsOrder);
  protection.append_attribute("w:edit") = edit;
  protection.append_attribute("w:enforcement") = "1";
  // Protection for revisions goes with recording them. The element without a w:val attribute means
  // on.
  if (type == kAllowOnlyRevisions && !settings.child("w:trackRevisions")) {
    wordml::OrderedChild(settings, "w:trackRevisions", kSettingsOrder);
  }
}

void Document::SaveAs(const std::string& path) {
  // The trees stay as they are, so the document can be edited and saved again.
  package_.Put(main_part_, Serialize(main_));
  package_.Put(kContentTypesPart, Serialize(content_types_));
  // Settings that were not loaded go out with the bytes they had in the template.
  if (settings_loaded_) package_.Put(settings_part_, Serialize(settings_));
  const std::string bytes = package_.Archive();
  if (path.empty()) Raise(err::kPathFileAccess, u"the document needs a file name to be saved under");
  const int error = platform::ReplaceFileAtomically(path, bytes);
  if (error != 0) {
    Raise(err::kPathFileAccess, u"the document cannot be saved as '" + FromUtf8(path) + u"': " +
                                    FromUtf8(std::strerror(error)));
  }
}

}  // namespace tarnbeck::docengine
