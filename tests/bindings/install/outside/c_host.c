/* A C host over the installed library: an object by identifier, a call by name with a written-back
 * argument slot, a property, an error read back, and a collection's enumerator walked (an empty
 * report's). Prints what it saw, one line per step. */
#include <stdio.h>
#include <string.h>

#include <tarnbeck/c_api.h>

static void set_text(tarnbeck_variant* slot, const char* text) { tarnbeck_variant_set_string(slot, text, strlen(text)); }

int main(void) {
  tarnbeck_object addr = 0;
  if (tarnbeck_create("tarnbeck.address", &addr) != 0) {
    printf("create: %d %s\n", tarnbeck_last_error_number(), tarnbeck_last_error_description());
    return 1;
  }
  tarnbeck_variant args[1];
  tarnbeck_variant result;
  tarnbeck_variant_init(&args[0]);
  tarnbeck_variant_init(&result);

  set_text(&args[0], "john ronald smith");
  int32_t rc = tarnbeck_invoke(addr, "GetInitials", TARNBECK_METHOD, args, 1, &result);
  printf("GetInitials: %d %s\n", rc, result.kind == TARNBECK_STRING ? result.value.string.data : "?");

  set_text(&args[0], "kept");
  rc = tarnbeck_invoke(addr, "LastError", TARNBECK_PROPERTY_PUT, args, 1, NULL);
  rc |= tarnbeck_invoke(addr, "lasterror", TARNBECK_PROPERTY_GET, NULL, 0, &result);
  printf("LastError: %d %s\n", rc, result.kind == TARNBECK_STRING ? result.value.string.data : "?");

  rc = tarnbeck_invoke(addr, "NoSuchMember", TARNBECK_METHOD, NULL, 0, &result);
  printf("NoSuchMember: %d %d %s\n", rc, tarnbeck_last_error_number(), tarnbeck_last_error_source());

  tarnbeck_object report = 0;
  int32_t more = 1;
  rc = tarnbeck_create("tarnbeck.Report", &report);
  rc |= tarnbeck_invoke(report, "NewEnum", TARNBECK_PROPERTY_GET, NULL, 0, &result);
  rc |= tarnbeck_next(result.value.object, &args[0], &more);
  printf("NewEnum: %d %d %d\n", rc, more, tarnbeck_next(report, &args[0], &more));
  tarnbeck_release(report);

  tarnbeck_variant_clear(&args[0]);
  tarnbeck_variant_clear(&result);
  rc = tarnbeck_release(addr);
  rc |= tarnbeck_release(addr) == 91 ? 0 : 1;
  printf("release: %d\n", rc);
  return 0;
}
