// Where `tarnbeck serve` finds the CPD statement's Word template when no --cpd-template is given, and
// the check of a template that is named.
#ifndef TARNBECK_SITE_CPD_TEMPLATE_H_
#define TARNBECK_SITE_CPD_TEMPLATE_H_

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnbeck::site {

// The places of the default template for the program at `program`, in the order they are tried: the
// installed one (<prefix>/share/tarnbeck/cpd_template.dotx beside <prefix>/bin/tarnbeck, as
// `cmake --install` lays it out), then the source tree's examples/cpd_template.dotx for a program in a
// build directory of it (build/tarnbeck, build-asan/tarnbeck).
std::vector<std::filesystem::path> DefaultCpdTemplatePlaces(const std::filesystem::path& program);

// The first of DefaultCpdTemplatePlaces (of this process's program) that is a readable file. When
// there is none, writes a warning naming the places to `err` and returns the first place: the site
// starts, and a statement request fails and is logged until a template is put there.
std::string DefaultCpdTemplate(std::ostream& err);

// "" when `path` is a regular file this process can read, else what is wrong with it in the
// platform's words with its error number ("No such file or directory (errno 2)").
std::string UnreadableTemplate(const std::string& path);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_CPD_TEMPLATE_H_
