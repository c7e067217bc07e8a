// GetWebText: the site's wording for a label, from the host's text dictionary or web_text, with the
// caller's default, and the label mode that shows editors every text's area and key.
#ifndef TARNBECK_FRAME_WEB_TEXT_H_
#define TARNBECK_FRAME_WEB_TEXT_H_

#include <string>

#include "tarnbeck/variant.h"

namespace tarnbeck::frame {

// A String variant.
Variant GetWebText(const std::u16string& area, const std::u16string& label_key, const std::u16string& default_text);

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_WEB_TEXT_H_
