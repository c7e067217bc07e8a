/*
 * Keeps documents in the order they were added; the last one is active, and its selection is the
 * one handed out.
 */
#include "docengine/application.h"

#include "tarnbeck/error.h"

namespace tarnbeck::docengine {

Document& Application::AddDocument(const std::string& path) {
  documents_.push_back(Document::FromTemplate(path));
  return *documents_.back();
}

Selection& Application::selection() {
  if (documents_.empty()) Raise(err::kObjectNotSet, u"no document is open");
  return documents_.back()->selection();
}

}  // namespace tarnbeck::docengine
