// Application: the word-processor application object, as a caller automates it: an instance that
// holds the documents made from templates and the selection of the active one, and ends with Quit.
// There is no window; Visible is kept for callers that set it.
//
// Thread rules: one thread at a time. Ownership: owns its documents; Quit (or destruction) releases
// them without saving.
#ifndef TARNBECK_DOCENGINE_APPLICATION_H_
#define TARNBECK_DOCENGINE_APPLICATION_H_

#include <memory>
#include <string>
#include <vector>

#include "docengine/document.h"
#include "docengine/selection.h"

namespace tarnbeck::docengine {

class Application {
 public:
  bool visible() const { return visible_; }
  void set_visible(bool visible) { visible_ = visible; }

  // Documents.Add(Template): a new document based on the template at `path`, which becomes the
  // active document. Errors: those of Document::FromTemplate.
  Document& AddDocument(const std::string& path);

  // The selection of the active document. Errors: 91 when no document is open.
  Selection& selection();

  // Ends the instance: every document is released unsaved.
  void Quit() { documents_.clear(); }

 private:
  bool visible_ = false;
  std::vector<std::unique_ptr<Document>> documents_;
};

}  // namespace tarnbeck::docengine

#endif  // TARNBECK_DOCENGINE_APPLICATION_H_
