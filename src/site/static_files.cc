// The files the forms and pages refer to: ../custom/padlock.gif, ../custom/tickbox_on.gif,
// ../common/paf.js (the postcode look-up over /common/paf-lookup) and the site's style sheet.
#include "site/static_files.h"

#include <array>

namespace tarnbeck::site {
namespace {

// 13 x 13 four-colour GIFs, colour 0 transparent.
constexpr unsigned char kPadlockGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0d, 0x00, 0x0d, 0x00, 0x81, 0x00, 0x00, 0xff, 0xff, 0xff, 0x50, 0x50,
    0x50, 0xe6, 0xbe, 0x3c, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x0d, 0x00, 0x0d, 0x00, 0x00, 0x02, 0x60, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x00, 0x01, 0x02,
    0x44, 0x98, 0x30, 0x21, 0x40, 0x80, 0x00, 0x11, 0x02, 0x04, 0x88, 0x10, 0x20, 0x40, 0x84, 0x00, 0x01, 0x02,
    0x44, 0x08, 0x10, 0x60, 0x40, 0x80, 0x00, 0x01, 0x06, 0x04, 0x88, 0x10, 0x20, 0x40, 0x80, 0x08, 0x01, 0x22,
    0x4c, 0x98, 0x30, 0x61, 0xc2, 0x84, 0x00, 0x23, 0x4a, 0x94, 0x28, 0x51, 0x62, 0x40, 0x84, 0x12, 0x15, 0x46,
    0x94, 0xa8, 0x10, 0x60, 0x44, 0x89, 0x09, 0x25, 0x4a, 0x0c, 0x88, 0x50, 0xa2, 0xc4, 0x88, 0x12, 0x15, 0x02,
    0x8c, 0x28, 0x51, 0xa2, 0x44, 0x89, 0x01, 0x11, 0x26, 0x4c, 0x98, 0x30, 0x61, 0x42, 0x14, 0x00, 0x3b,
};

// The elements are unsigned char because a braced list may not narrow: where plain char is signed,
// an entry such as 0xff would not compile. The array has no terminator and holds zero bytes, the
// first at index 7, so its length can only be had from sizeof, and only while the name still
// stands for the array; once it has become a pointer the length is lost. No size is written in the
// brackets, so kFiles follows by itself when bytes are added or taken away. All this holds for
// kPadlockGif too.
constexpr unsigned char kTickboxOnGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0d, 0x00, 0x0d, 0x00, 0x81, 0x00, 0x00, 0xff, 0xff, 0xff, 0x3c, 0x3c,
    0x3c, 0xff, 0xff, 0xff, 0x00, 0x82, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x0d, 0x00, 0x0d, 0x00, 0x00, 0x02, 0x60, 0x4c, 0x98, 0x30, 0x61, 0xc2, 0x84, 0x09, 0x13, 0x4a,
    0x94, 0x28, 0x51, 0xa2, 0x44, 0x85, 0x11, 0x25, 0x4a, 0x94, 0x28, 0x71, 0x62, 0x42, 0x89, 0x12, 0x25, 0x4a,
    0xdc, 0xa8, 0x30, 0xa2, 0x44, 0x89, 0x12, 0x37, 0x4a, 0x4c, 0xa8, 0x51, 0xa2, 0xc4, 0x8d, 0x12, 0x15, 0x46,
    0xdc, 0x28, 0x71, 0xa3, 0x44, 0x89, 0x09, 0x25, 0x6e, 0xdc, 0x28, 0x51, 0xa2, 0xc2, 0x88, 0x12, 0x37, 0x4a,
    0x94, 0x28, 0x31, 0xa1, 0x44, 0x89, 0x12, 0x25, 0x4a, 0x54, 0x18, 0x51, 0xa2, 0x44, 0x89, 0x12, 0x25, 0x26,
    0x94, 0x28, 0x51, 0xa2, 0x44, 0x89, 0x0a, 0x13, 0x26, 0x4c, 0x98, 0x30, 0x61, 0xc2, 0x14, 0x00, 0x3b,
};

// The postcode look-up the address form's button calls (openPafWindow), with the helpers its inline
// script block names. It asks /common/paf-lookup for the addresses under the postcode typed and
// fills the form's fields from the one picked.
constexpr std::string_view kPafJs = R"js(// Postcode look-up for the address forms.
var pafForms = {};

function getFormName(prefix) {
  if (prefix && document.forms[prefix]) { return document.forms[prefix]; }
  var field = document.getElementById('Add1');
  return field ? field.form : document.forms[0];
}

function pafField(form, name) {
  return form ? form.elements[name] : null;
}

function prepareAddressForPaf(prefix, form) {
  if (form) { pafForms[prefix || ''] = form; }
}

function setAddressValuesForPaf(prefix, form, displayName, differentiator, add1, add2, add3, town, county, postcode, country) {
  var values = {DisplayName: displayName, Differentiator: differentiator, Add1: add1, Add2: add2, Add3: add3,
                Town: town, County: county, Postcode: postcode, Country: country};
  for (var name in values) {
    var field = pafField(form, name);
    if (field && values[name] !== undefined && values[name] !== null && values[name] !== '') { field.value = values[name]; }
  }
  var cref = pafField(form, 'Cref');
  if (cref && country) {
    for (var i = 0; i < cref.options.length; i++) {
      if (cref.options[i].text === country) { cref.selectedIndex = i; }
    }
  }
}

function clearAddressForPaf(prefix, form) {
  ['Add1', 'Add2', 'Add3', 'Town', 'County'].forEach(function (name) {
    var field = pafField(form, name);
    if (field) { field.value = ''; }
  });
}

function pafMessage(form, text) {
  var box = document.getElementById('PafMessage');
  if (!box) {
    box = document.createElement('p');
    box.id = 'PafMessage';
    var button = document.getElementById('PafButton');
    (button ? button.parentNode : form).appendChild(box);
  }
  box.textContent = text;
}

function openPafWindow(button) {
  var form = (button && button.form) || getFormName('');
  var postcode = pafField(form, 'Postcode');
  if (!postcode || !postcode.value.trim()) { pafMessage(form, 'Enter a postcode first.'); return; }
  fetch('../common/paf-lookup?postcode=' + encodeURIComponent(postcode.value.trim()), {credentials: 'same-origin'})
    .then(function (response) { return response.json(); })
    .then(function (found) {
      var old = document.getElementById('PafResults');
      if (old) { old.parentNode.removeChild(old); }
      if (!found.length) { pafMessage(form, 'No address was found under that postcode.'); return; }
      pafMessage(form, found.length + ' address(es) found: pick one.');
      var list = document.createElement('select');
      list.id = 'PafResults';
      list.size = Math.min(found.length + 1, 8);
      var first = document.createElement('option');
      first.textContent = '(choose an address)';
      first.value = '';
      list.appendChild(first);
      found.forEach(function (address, index) {
        var option = document.createElement('option');
        option.value = String(index);
        option.textContent = address.display;
        list.appendChild(option);
      });
      list.onchange = function () {
        if (list.value === '') { return; }
        var a = found[Number(list.value)];
        clearAddressForPaf('', form);
        setAddressValuesForPaf('', form, '', '', a.add1, a.add2, a.add3, a.town, a.county, a.postcode, a.country);
      };
      document.getElementById('PafMessage').appendChild(list);
    })
    .catch(function () { pafMessage(form, 'The postcode look-up is not available.'); });
}
)js";

// Order matters in this text. At equal specificity the later rule wins, so both @media blocks must
// stay below the general rules: on a window of up to 40em the side padding of `main` drops from
// 1.5em to 0.8em only because the narrow rule comes last. The `td:first-child` rules win over
// `form td` by specificity instead, which keeps a marker on the line of its label. In `dl.details`
// the 12em margin of dd goes with the 11em float of dt, and the narrow block resets both together.
// The literal ends at the first `)css"`, and its CSS comments are part of the text.
constexpr std::string_view kSiteCss = R"css(body { font-family: sans-serif; margin: 0; color: #222; }
nav { background: #2c4a3e; padding: 0.6em 1em; }
nav a { color: #fff; margin-right: 1.4em; text-decoration: none; }
nav a.current { border-bottom: 3px solid #fff; font-weight: bold; }
nav.pages { background: none; padding: 0.4em 0; }
nav.pages a { color: #1a5c8a; text-decoration: underline; }
tr.no-membership td { font-style: italic; }
main { padding: 0.5em 1.5em 2em; max-width: 70em; }
h1 { color: #2c4a3e; font-size: 1.5em; }
h2 { color: #2c4a3e; font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #cdd; }
table.list { border-collapse: collapse; margin: 0.4em 0; }
table.list th, table.list td { border: 1px solid #cdd; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
table.list th { background: #eef3f1; }
tr.closed td { color: #666; }  /* 5.7:1 on white; #777 fell short of 4.5:1 */
td.Text { padding: 0.15em 0.4em; }
.AnswerText, .AnswerMoney { font-size: 1em; }
.AnswerButton, button { padding: 0.3em 1em; }
p.note { background: #e8f4e8; border: 1px solid #9c9; padding: 0.5em; }
ul.messages { background: #fbeaea; border: 1px solid #d99; padding: 0.5em 2em; }
.error-summary { border: 3px solid #b10e1e; padding: 0.3em 1em 0.5em; margin: 1em 0; }
.error-summary:focus { outline: 3px solid #fd0; }
.error-summary h2 { color: #b10e1e; border: none; margin-top: 0.3em; }
.error-summary a { color: #b10e1e; font-weight: bold; }
.field-error { color: #b10e1e; font-weight: bold; }
[aria-invalid="true"] { border: 2px solid #b10e1e; }
p.mandatory-note { font-size: 0.95em; }
dl.details dt { font-weight: bold; float: left; clear: left; width: 11em; }
dl.details dd { margin-left: 12em; }
input, select, textarea { max-width: 100%; box-sizing: border-box; }
/* A telephone row's area code and extension hold short values, its number up to 18 characters: their
   size=40 made the row wider than a 1,280 px window. */
input.AnswerYesNo { width: 6em; }
input.AnswerDateTime { width: 11em; }
@media (max-width: 40em) {
  /* The form builders lay their rows out in tables: on a narrow screen each cell is a line of its own. */
  form table, form tbody, form tr, form td { display: block; }
  form td:first-child, form td:first-child + td { display: inline-block; }  /* the marker beside its label */
  fieldset { min-width: 0; margin: 0; }  /* a fieldset is otherwise as wide as its longest line */
  li { overflow-wrap: anywhere; }        /* a long e-mail address in a list breaks */
  nav a { display: inline-block; margin: 0.2em 1em 0.2em 0; }
  main { padding: 0.5em 0.8em 2em; }
  table.list { display: block; overflow-x: auto; }
  dl.details dt { float: none; width: auto; }
  dl.details dd { margin-left: 0; }
}
@media print {
  nav, form, nav.pages, #csv { display: none; }
  body { color: #000; }
  main { max-width: none; padding: 0; }
  a { color: #000; text-decoration: none; }
  table.list th { background: none; }
}
)css";

// Each entry gives the path, the content type and the bytes. The GIFs need the view built from
// pointer and length: from the pointer alone it would end at the first zero byte, after 7 bytes.
// The two texts hold no zero byte, so their views find their own length. The reinterpret_cast is
// not allowed in a constant expression, which is why the table is const and not constexpr like the
// data it points to. The 4 has to grow with the list: a fifth entry without it does not compile,
// while a 4 left standing after an entry is removed leaves an empty entry at the end.
const std::array<StaticFile, 4> kFiles = {{
    {"/custom/padlock.gif", "image/gif",
     std::string_view(reinterpret_cast<const char*>(kPadlockGif), sizeof kPadlockGif)},
    {"/custom/tickbox_on.gif", "image/gif",
     std::string_view(reinterpret_cast<const char*>(kTickboxOnGif), sizeof kTickboxOnGif)},
    {"/common/paf.js", "text/javascript; charset=utf-8", kPafJs},
    {"/common/site.css", "text/css; charset=utf-8", kSiteCss},
}};

}  // namespace

// The span refers to kFiles itself and copies nothing. The table and the data behind its views
// live as long as the program, so a caller may keep the span or a view taken from it. Since kFiles
// may be filled at run time during start-up, code that runs in another file's static
// initialisation cannot count on finding the entries there. The table is local to this file, so a
// new static file is added as an entry above and reaches callers through this function.
std::span<const StaticFile> StaticFiles() { return kFiles; }

}  // namespace tarnbeck::site
