// ReportStoreTest: a fresh membership database with helpers that put report store rows in place
// through SQLite directly (texts in their stored form, quotes already doubled), a digest oracle from
// OpenSSL, and late-bound calls as the host makes them.
#ifndef TARNBECK_TESTS_REPORTS_REPORT_FIXTURE_H_
#define TARNBECK_TESTS_REPORTS_REPORT_FIXTURE_H_

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "platform/codepage1252.h"
#include "support/database_test.h"
#include "support/error_of.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

using Rows = std::vector<std::vector<std::string>>;

// MD5 of raw bytes, lower-case hex, by OpenSSL: the oracle for the library's check sums.
inline std::string Md5Oracle(const std::string& bytes) {
  // The buffer has room for OpenSSL's longest digest; size comes back as 16 for MD5, so the loop
  // reads only the bytes written and the text has 32 digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // The high half comes first: byte 0x4f gives "4f". The array is of unsigned char, so both
    // indexes stay in 0 to 15; a signed byte from 0x80 up would shift to a negative one.
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

// A value as "Kind:text" ("Null", "Empty", "Object" alone), so that a test sees kind and value at once.
inline std::string Shown(const Variant& value) {
  std::string kind = ToUtf8(TypeName(value.type()));
  // These kinds return before ToText is reached. A Missing value is shown by its kind alone as
  // well.
  if (value.IsNull() || value.IsEmpty() || value.IsObject() || value.IsMissing()) {
    return kind;
  }
  return kind + ":" + ToUtf8(ToText(value));
}

// SQL text literal (for the fixture's own statements).
inline std::string Lit(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // The quote is already in the text, so this adds its twin: it's becomes 'it''s', which SQLite
    // reads back as it's. A text given in stored form, it''s, is doubled again and so lands in the
    // row as it''s.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Callers choose the refs, so that a test can name the same numbers in its expectations. The rows
// are written by plain SQL and not through the objects under test, which are reached only by name
// through New, Call, Get and Put.
class ReportStoreTest : public DatabaseTest {
 protected:
  // render_page goes to asp_file_name_new, after the status, although it comes before the status
  // in the parameter list. Column list and values must be kept in step by hand.
  void AddReport(int ref, const std::string& name = "Members", const std::string& render_page = "/render",
                 int status = 1) {
    db().Exec("INSERT INTO report (report_ref, report_name, report_file_name_old, report_file_name_new, "
              "report_status, asp_file_name_new, context_user) VALUES (" +
              std::to_string(ref) + ", " + Lit(name) + ", 'old.rpt', 'new.rpt', " + std::to_string(status) + ", " +
              Lit(render_page) + ", 'seed')");
  }
  // type and order are neighbouring ints, so a swap compiles: 3, 1 means value type 3 in first
  // place.
  void AddDefinition(int ref, int report, const std::string& name, const std::string& pass,
                     const std::string& default_value, int type, int order, const std::string& prompt = "Prompt") {
    db().Exec("INSERT INTO report_parameter_definition (report_parameter_definition_ref, report_ref, "
              "parameter_name, parameter_pass_name, parameter_default_value, parameter_value_type, "
              "parameter_order, parameter_prompt) VALUES (" +
              std::to_string(ref) + ", " + std::to_string(report) + ", " + Lit(name) + ", " + Lit(pass) + ", " +
              Lit(default_value) + ", " + std::to_string(type) + ", " + std::to_string(order) + ", " + Lit(prompt) +
              ")");
  }
  // report and page_report_ref fill two separate columns and may differ.
  void AddPageInstance(int ref, int report, const std::string& name, int page_report_ref, int status = 1) {
    db().Exec("INSERT INTO report_page_instance (report_page_instance_ref, report_ref, page_name, "
              "page_report_ref, page_report_status, context_user) VALUES (" +
              std::to_string(ref) + ", " + std::to_string(report) + ", " + Lit(name) + ", " +
              std::to_string(page_report_ref) + ", " + std::to_string(status) + ", 'seed')");
  }
  // A stored value of a page instance: a report_parameter row and its cross-reference row.
  void AddStoredValue(int page, int definition, int parameter_ref, const std::string& name, const std::string& value,
                      int type, bool user_defined = false, bool is_public = true) {
    // The value "NULL" becomes an SQL NULL, so that very text cannot be stored through this
    // helper. The prompt is fixed and differs from AddDefinition's default, which lets a test see
    // which of the two rows an object took its prompt from.
    db().Exec("INSERT INTO report_parameter (report_parameter_ref, parameter_name, parameter_value, "
              "parameter_prompt, parameter_user_defined, parameter_value_type, parameter_context_ref, "
              "parameter_public) VALUES (" +
              std::to_string(parameter_ref) + ", " + Lit(name) + ", " + (value == "NULL" ? "NULL" : Lit(value)) +
              ", 'Stored prompt', " + (user_defined ? "TRUE" : "FALSE") + ", " + std::to_string(type) +
              ", 'seed', " + (is_public ? "TRUE" : "FALSE") + ")");
    // This row ties the value to its page instance and definition. Its own key is left to the
    // database.
    db().Exec("INSERT INTO report_page_instance_parameter (report_page_instance_ref, "
              "report_parameter_definition_ref, report_parameter_ref, user_context) VALUES (" +
              std::to_string(page) + ", " + std::to_string(definition) + ", " + std::to_string(parameter_ref) +
              ", 'seed')");
  }

  // Late-bound calls.
  static std::shared_ptr<Object> New(std::u16string_view class_name) {
    return CreateObject(u"tarnbeck." + std::u16string(class_name));
  }
  // args is the helper's own vector, which CallByName receives as an lvalue. An empty name calls
  // the default member.
  static Variant Call(const std::shared_ptr<Object>& object, std::u16string_view name, std::vector<Variant> args = {}) {
    return CallByName(object, name, CallKind::kMethod, args);
  }
  static Variant Get(const std::shared_ptr<Object>& object, std::u16string_view name, std::vector<Variant> args = {}) {
    return CallByName(object, name, CallKind::kPropertyGet, args);
  }
  static void Put(const std::shared_ptr<Object>& object, std::u16string_view name, Variant value) {
    std::vector<Variant> args{std::move(value)};
    CallByName(object, name, CallKind::kPropertyPut, args);
  }

  // Read from the module state at each call, so it follows a test that points the state at another
  // database.
  std::string ConnectionString() const { return ToUtf8(frame::CurrentModuleState().ConnectionString); }
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_REPORTS_REPORT_FIXTURE_H_
