// The registration functions of the pages that keep a record right (called by the Site beside those
// of page.h): personal and organisation details, telephones, e-mails and contacts.
#ifndef TARNBECK_SITE_EDIT_PAGES_H_
#define TARNBECK_SITE_EDIT_PAGES_H_

#include "site/page.h"

namespace tarnbeck::site {

void AddPersonEditPages(Routes& routes);
void AddOrganisationEditPages(Routes& routes);
void AddTelephonePages(Routes& routes);
void AddEmailPages(Routes& routes);
void AddContactPages(Routes& routes);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_EDIT_PAGES_H_
