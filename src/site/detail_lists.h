// The lists of an owner's current telephone numbers and e-mail addresses on its page, each entry with
// its edit link and, when it is not the main one, a button that makes it so; and an owner's change log.
#ifndef TARNBECK_SITE_DETAIL_LISTS_H_
#define TARNBECK_SITE_DETAIL_LISTS_H_

#include <string>
#include <vector>

#include "site/detail_owner.h"
#include "site/page.h"
#include "site/rows.h"

namespace tarnbeck::site {

// `editable` false lists the entries without links or buttons (a contact link that has ended).
std::string TelephoneList(PageRequest& page, const DetailOwner& owner, bool editable);
std::string EmailList(PageRequest& page, const DetailOwner& owner, bool editable);
// The rows of ChangesOf: when, who, what, before and after.
std::string ChangeList(const std::vector<Row>& rows);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_DETAIL_LISTS_H_
