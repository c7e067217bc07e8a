#include "tarnbeck/oledb.h"

#include "crypto/string_cipher.h"
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

// Appends `value` as an attribute value: in braces, each '}' doubled, when it holds ';' (which would
// end the attribute and start another) or '{' (which a parser takes as the start of a braced value);
// else as it is.
void AppendValue(std::u16string& out, std::u16string_view attribute, std::u16string_view value) {
  if (value.find(u'\0') != std::u16string_view::npos) {
    Raise(err::kInvalidArgument, u"the " + std::u16string(attribute) + u" value holds a NUL character");
  }
  out += attribute;
  out += u'=';
  if (value.find_first_of(u";{") == std::u16string_view::npos) {
    out += value;
  } else {
    out += u'{';
    for (char16_t c : value) {
      out += c;
      if (c == u'}') out += u'}';
    }
    out += u'}';
  }
  out += u';';
}

}  // namespace

Variant OleDB::fAssembleString(const std::u16string& sServerName, const std::u16string& sUserID,
                               std::u16string& sPassword, const std::u16string& sDatabase, bool bEncrypt) {
  // The caller's variable receives the plain password only when the whole string is made: a call
  // that fails leaves it as it was.
  std::u16string password = sPassword;
  if (bEncrypt) {
    const std::u16string key = crypto::StringCipherKey();
    if (!password.empty()) {
      password = crypto::DecipherString(password, key);
    }
  }
  std::u16string text = u"Driver=SQL Server;";
  text.reserve(text.size() + sServerName.size() + sUserID.size() + password.size() + sDatabase.size() + 32);
  AppendValue(text, u"server", sServerName);
  AppendValue(text, u"uid", sUserID);
  AppendValue(text, u"pwd", password);
  AppendValue(text, u"database", sDatabase);
  if (bEncrypt) sPassword = std::move(password);
  return Variant(std::move(text));
}

const frame::MemberTable& OleDB::Members() const {
  using frame::Arg;
  using frame::Method;
  static const frame::MemberTable table(
      u"OleDB",
      {
          Method<&OleDB::fAssembleString>(u"fAssembleString", {Arg(u"sServerName"), Arg(u"sUserID"), Arg(u"sPassword"),
                                                               Arg(u"sDatabase"), Arg(u"bEncrypt")}),
      });
  return table;
}

TARNBECK_REGISTER_CLASS(OleDB)

}  // namespace tarnbeck
