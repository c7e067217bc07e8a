/* The C interface of the late-bound layer: create an object by identifier, call its members by name
 * with an array of variants, read the error of the last call. For hosts that are not C++.
 *
 *   tarnbeck_object addr;
 *   if (tarnbeck_create("tarnbeck.address", &addr) != 0) {
 *     fprintf(stderr, "%s\n", tarnbeck_last_error_description());
 *   }
 *   tarnbeck_variant args[3];
 *   tarnbeck_variant_set_string(&args[0], "Mr", 2);  ... (each slot set by a helper)
 *   tarnbeck_variant result;
 *   tarnbeck_variant_init(&result);
 *   tarnbeck_invoke(addr, "GetSalutationName", TARNBECK_METHOD, args, 3, &result);
 *   ... tarnbeck_variant_clear on every slot and on the result, tarnbeck_release(addr)
 *
 * Errors: every function that can fail returns the error number (0 on success) and records the
 * error of the call for the calling thread: tarnbeck_last_error_number, _source and _description
 * read it until the thread's next call into this interface, which replaces it (0 and empty texts
 * after a success). Numbers are the platform's (5 invalid argument, 13 type mismatch, 91 object not
 * set, 429 cannot create object, 438 no such member, 449 argument not optional, 450 wrong number of
 * arguments, ...), and TARNBECK_E_WRONG_THREAD. No C++ exception crosses this interface.
 *
 * Handles: a tarnbeck_object is a number, never a pointer; 0 is no object (the platform's Nothing).
 * Every handle this interface gives out (tarnbeck_create, an object in a result or written back into
 * an argument, tarnbeck_variant_set_object) is owned by the caller and released once, by
 * tarnbeck_release or by clearing the variant that holds it. A released or never issued handle is
 * refused with 91 (never a crash); a handle is not reused by a later object.
 *
 * Threads: an object belongs to the thread that created it, as the library's objects do. Calls with
 * a handle from another thread, its release included, fail with TARNBECK_E_WRONG_THREAD; the
 * objects a thread still holds are released when the thread ends.
 *
 * Text: UTF-8 with an explicit length. Malformed UTF-8 (an encoded surrogate included) and a NUL
 * inside a text are refused with 5: no member takes either, and a NUL would cut short the SQL that
 * members build from their arguments. The library keeps text as UTF-16: a lone surrogate in a text
 * it returns comes out as U+FFFD. */
#ifndef TARNBECK_C_API_H_
#define TARNBECK_C_API_H_

#include <stddef.h>
#include <stdint.h>

#if defined(TARNBECK_BUILDING_LIBRARY)
#define TARNBECK_C_EXPORT __attribute__((visibility("default")))
#else
#define TARNBECK_C_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's number for a call on an object from a thread other than its own (0x8001010E). */
#define TARNBECK_E_WRONG_THREAD ((int32_t)-2147417842)

typedef uint64_t tarnbeck_object;

/* How a member is called. */
typedef enum tarnbeck_call_kind {
  TARNBECK_METHOD = 0,
  TARNBECK_PROPERTY_GET = 1,
  TARNBECK_PROPERTY_PUT = 2 /* the new value is the last argument */
} tarnbeck_call_kind;

/* The kinds of a variant, as the late-bound layer has them. */
typedef enum tarnbeck_kind {
  TARNBECK_EMPTY = 0,
  TARNBECK_NULL = 1,
  TARNBECK_BOOLEAN = 2, /* value.boolean: -1 true, 0 false */
  TARNBECK_BYTE = 3,
  TARNBECK_INTEGER = 4, /* 16-bit */
  TARNBECK_LONG = 5,    /* 32-bit */
  TARNBECK_DOUBLE = 6,
  TARNBECK_DATE = 7,    /* value.number: days since 30/12/1899, the time of day as the fraction */
  TARNBECK_STRING = 8,  /* value.string: UTF-8, owned by the variant, NUL-terminated */
  TARNBECK_OBJECT = 9,  /* value.object: a handle owned by the variant, 0 for Nothing */
  TARNBECK_MISSING = 10 /* an omitted optional argument */
} tarnbeck_kind;

/* A variant. Read its fields freely; set it only through the helpers below, and clear it with
 * tarnbeck_variant_clear, which frees its text and releases its object. A variant that was never
 * initialised must be set or initialised before it is cleared. */
typedef struct tarnbeck_variant {
  int32_t kind; /* a tarnbeck_kind */
  union {
    int16_t boolean;
    uint8_t byte;
    int16_t integer;
    int32_t long_value;
    double number; /* Double and Date */
    struct {
      char* data;
      size_t size; /* bytes, without the terminating NUL */
    } string;
    tarnbeck_object object;
  } value;
} tarnbeck_variant;

/* tarnbeck_create(): a new object of the class registered under `identifier` ("tarnbeck.address",
 * matched without regard to case) into `*out`. "host.Dictionary" is the host's text and setting
 * cache that appDictShowText and appDictWebConfig take (members Count, Exists, Item, Add, Remove,
 * RemoveAll; keys exact). Errors: 429 for no such class, 5 for a null argument
 * or malformed UTF-8. `*out` is 0 on failure. */
TARNBECK_C_EXPORT int32_t tarnbeck_create(const char* identifier, tarnbeck_object* out);

/* tarnbeck_release(): gives up the handle. Releasing 0 does nothing and succeeds. Errors: 91 for a
 * released or unknown handle, TARNBECK_E_WRONG_THREAD. */
TARNBECK_C_EXPORT int32_t tarnbeck_release(tarnbeck_object object);

/* tarnbeck_invoke(): calls the member `name` (matched without regard to case; "" is the default
 * member) of `object`, called as `kind` (a tarnbeck_call_kind), with the `count` argument slots
 * `args`, in order. The slots are by reference: a
 * slot the member wrote back is cleared and receives the new value; the others are left as they
 * were. `result` (may be null) is cleared and receives the return value (Empty for none, and on
 * failure). Errors: 91 for a null, released or unknown handle, TARNBECK_E_WRONG_THREAD, 5 for a
 * bad call kind, a null `name` or `args` with a non-zero count, a slot of no known kind or holding
 * malformed text, and whatever the member raises. */
TARNBECK_C_EXPORT int32_t tarnbeck_invoke(tarnbeck_object object, const char* name, int32_t kind,
                                          tarnbeck_variant* args, size_t count, tarnbeck_variant* result);

/* tarnbeck_next(): moves `enumerator` (what a collection's NewEnum property returns) to its next
 * item. With an item, `*more` is 1 and `item` (cleared first) holds it: an object item comes under a
 * new handle the caller releases. Once every item has been handed out, `*more` is 0 and `item` is
 * Empty, on that call and every later one. The enumerator walks the items as they were when it was
 * made.
 *
 *   tarnbeck_variant items, item;
 *   int32_t more = 0;
 *   tarnbeck_variant_init(&items);
 *   tarnbeck_variant_init(&item);
 *   tarnbeck_invoke(report, "NewEnum", TARNBECK_PROPERTY_GET, NULL, 0, &items);
 *   while (tarnbeck_next(items.value.object, &item, &more) == 0 && more) { ... item ... }
 *   tarnbeck_variant_clear(&item);
 *   tarnbeck_variant_clear(&items);
 *
 * Errors: 91 for a null, released or unknown handle, TARNBECK_E_WRONG_THREAD, 5 for a null `item` or
 * `more`, 438 for an object that is no enumerator (a collection itself: walk what its NewEnum
 * returns); `*more` is then 0 and `item` Empty. */
TARNBECK_C_EXPORT int32_t tarnbeck_next(tarnbeck_object enumerator, tarnbeck_variant* item, int32_t* more);

/* tarnbeck_class_name(): the class name of `object` ("address") into `*out`, a String variant
 * (cleared first). Errors as for tarnbeck_release. */
TARNBECK_C_EXPORT int32_t tarnbeck_class_name(tarnbeck_object object, tarnbeck_variant* out);

/* The error of this thread's last call: its number (0 for none), the component that raised it and
 * its message, both UTF-8 and valid until the thread's next call into this interface. */
TARNBECK_C_EXPORT int32_t tarnbeck_last_error_number(void);
TARNBECK_C_EXPORT const char* tarnbeck_last_error_source(void);
TARNBECK_C_EXPORT const char* tarnbeck_last_error_description(void);

/* Variant helpers. Each setter first clears what the variant held, except tarnbeck_variant_init,
 * which takes memory that holds nothing yet. A null `variant` is refused with 5 (the void ones do
 * nothing). */
TARNBECK_C_EXPORT void tarnbeck_variant_init(tarnbeck_variant* variant);
TARNBECK_C_EXPORT void tarnbeck_variant_clear(tarnbeck_variant* variant);
TARNBECK_C_EXPORT void tarnbeck_variant_set_null(tarnbeck_variant* variant);
TARNBECK_C_EXPORT void tarnbeck_variant_set_missing(tarnbeck_variant* variant);
TARNBECK_C_EXPORT void tarnbeck_variant_set_boolean(tarnbeck_variant* variant, int value); /* non-zero is true */
TARNBECK_C_EXPORT void tarnbeck_variant_set_byte(tarnbeck_variant* variant, uint8_t value);
TARNBECK_C_EXPORT void tarnbeck_variant_set_integer(tarnbeck_variant* variant, int16_t value);
TARNBECK_C_EXPORT void tarnbeck_variant_set_long(tarnbeck_variant* variant, int32_t value);
TARNBECK_C_EXPORT void tarnbeck_variant_set_double(tarnbeck_variant* variant, double value);
TARNBECK_C_EXPORT void tarnbeck_variant_set_date(tarnbeck_variant* variant, double serial);
/* Copies `size` bytes of UTF-8 from `text` (null only with size 0). Errors: 5 for malformed UTF-8
 * or a NUL inside, 7 when out of memory; the variant is then Empty. */
TARNBECK_C_EXPORT int32_t tarnbeck_variant_set_string(tarnbeck_variant* variant, const char* text, size_t size);
/* A new handle to the object of `object` (0 for Nothing); the caller keeps its own. Errors as for
 * tarnbeck_release; the variant is then Empty. */
TARNBECK_C_EXPORT int32_t tarnbeck_variant_set_object(tarnbeck_variant* variant, tarnbeck_object object);
/* The platform's conversion of the variant's value to text (True/False, regional numbers and
 * dates, ...) into `*out`, a String variant (cleared first; `out` may be `variant`). Errors: 94
 * for Null, 13 for an Object or Missing; `*out` is then left as it was. */
TARNBECK_C_EXPORT int32_t tarnbeck_variant_to_text(const tarnbeck_variant* variant, tarnbeck_variant* out);

#ifdef __cplusplus
}
#endif

#endif /* TARNBECK_C_API_H_ */
