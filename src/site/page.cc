/*
 * Reads a request's fields, fills in its response and calls library objects by name. Text and
 * Number both read through Param, which turns an absent field into an empty string, so only Has
 * tells the two apart. Input they cannot accept leaves the handler as a PageError with status 400.
 * Html and Redirect only fill in the response: the handler runs on and may still change the
 * status.
 */
#include "site/page.h"

#include <charconv>

#include "site/html.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

std::string PageRequest::Param(std::string_view name) const {
  std::string key(name);
  return request_.has_param(key.c_str()) ? request_.get_param_value(key.c_str()) : std::string();
}

bool PageRequest::Has(std::string_view name) const { return request_.has_param(std::string(name).c_str()); }

std::u16string PageRequest::Text(std::string_view name) const {
  std::string value = Param(name);
  std::u16string text = FromUtf8(value);
  // Bytes that are not valid UTF-8 do not survive the conversion there and back, so a difference
  // reveals them.
  if (ToUtf8(text) != value || text.find(u'\0') != std::u16string::npos) {
    throw PageError(400, "The field \"" + std::string(name) + "\" holds characters this site does not accept.");
  }
  return text;
}

int32_t PageRequest::Number(std::string_view name, int32_t fallback) const {
  std::string value = Param(name);
  if (value.empty()) {
    return fallback;
  }
  int32_t number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The end position rejects "12a", which from_chars would otherwise read as 12; the error code
  // covers overflow.
  if (ec != std::errc() || end != value.data() + value.size()) {
    throw PageError(400, "The field \"" + std::string(name) + "\" must be a whole number.");
  }
  return number;
}

void PageRequest::Html(std::string_view title, std::string_view body, int status) {
  response_.status = status;
  response_.set_content(Page(title, body, request_.path, failed_), "text/html; charset=utf-8");
}

void PageRequest::Redirect(const std::string& location) {
  // A 303 makes the browser fetch the next page with GET, so reloading it does not send the form
  // again.
  response_.status = 303;
  response_.set_header("Location", location);
}

Variant Call(const std::shared_ptr<Object>& object, std::u16string_view member, std::vector<Variant>& args) {
  return CallByName(object, member, CallKind::kMethod, args);
}

Variant Call(const std::shared_ptr<Object>& object, std::u16string_view member, std::vector<Variant>&& args) {
  return CallByName(object, member, CallKind::kMethod, args);
}

Variant GetProperty(const std::shared_ptr<Object>& object, std::u16string_view member) {
  return CallByName(object, member, CallKind::kPropertyGet, {});
}

void PutProperty(const std::shared_ptr<Object>& object, std::u16string_view member, Variant value) {
  std::vector<Variant> args{std::move(value)};
  CallByName(object, member, CallKind::kPropertyPut, args);
}

}  // namespace tarnbeck::site
