// The fixed files the site serves: the images and script the library's forms refer to, and the
// site's style sheet. They are part of the program, so the site works from any directory.
#ifndef TARNBECK_SITE_STATIC_FILES_H_
#define TARNBECK_SITE_STATIC_FILES_H_

#include <span>
#include <string_view>

namespace tarnbeck::site {

struct StaticFile {
  std::string_view path;
  std::string_view content_type;
  std::string_view body;
};

std::span<const StaticFile> StaticFiles();

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_STATIC_FILES_H_
