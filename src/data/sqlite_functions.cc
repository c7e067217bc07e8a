/*
 * Gives SQLite the T-SQL behaviour for LIKE, '+', conversions, text length, column types and scope
 * identity, plus a collation for text columns. RegisterSqliteFunctions attaches the callbacks to
 * one connection; the engine then calls them with its own values and takes back a result or an
 * error. A callback that returns without setting a result gives SQL NULL. LIKE and the collation
 * share NextCodePoint and FoldCase, so both agree on which letters are equal. The callbacks hold
 * no state except the caller's SqliteScope, a compiled pattern kept by the engine and a per-thread
 * decoding buffer.
 */
#include "data/sqlite_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "data/iso_timestamp.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/date.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// Decodes one UTF-8 code point at `i` (advancing it); malformed bytes read as themselves.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits:
  // 0xC3 gives extra 1 and mask 0x1F, so C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
  int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra && i < s.size(); ++k) {
    unsigned char d = static_cast<unsigned char>(s[i]);
    // Stops before a byte that is not a continuation, leaving it to be read as the start of the
    // next character. Since the lead byte is already consumed, every call advances and the
    // callers' loops end.
    if ((d & 0xC0) != 0x80) break;
    cp = (cp << 6) | (d & 0x3F);
    ++i;
  }
  return cp;
}

// One element per code point, so pattern positions can be indexed directly. The byte count
// reserved is an upper bound.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(NextCodePoint(s, i));
  return out;
}

// The length is asked for after the text, because fetching the text may convert the value and
// change its size. The view points into memory the engine owns and must not outlive the callback;
// a null value gives an empty view.
std::string_view TextOf(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  int n = sqlite3_value_bytes(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
}

// The engine passes lengths with texts that need not end in a zero byte, hence the views built
// from pointer and length.
int NocaseCompare(void*, int n1, const void* p1, int n2, const void* p2) {
  return CompareNocase(std::string_view(static_cast<const char*>(p1), n1),
                       std::string_view(static_cast<const char*>(p2), n2));
}

void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);

bool IsBlankText(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// Whole number text (spaces around, optional sign, digits).
bool ParseInteger(std::string_view s, int64_t& out) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  if (b == e) {
    out = 0;  // SQL Server converts the empty text to 0
    return true;
  }
  bool negative = false;
  // Steps past either sign, but only '-' sets the flag. A sign with no digits after it is refused
  // by the next check.
  if (s[b] == '+' || s[b] == '-') negative = s[b++] == '-';
  if (b == e) return false;
  int64_t value = 0;
  for (size_t i = b; i < e; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Tested before multiplying, so neither the product nor the sum can overflow, and negating the
    // result cannot either. With 922337203685477580 read so far, a next digit of 7 passes and an 8
    // is refused.
    if (value > (std::numeric_limits<int64_t>::max() - (s[i] - '0')) / 10) return false;
    value = value * 10 + (s[i] - '0');
  }
  out = negative ? -value : value;
  return true;
}

// Accepts what strtod accepts, with blanks around it; blank text gives 0 as in ParseInteger. The
// copy supplies the terminating zero that strtod needs and a view does not promise.
bool ParseReal(std::string_view s, double& out) {
  std::string text(s);
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) {
    out = 0;
    return true;
  }
  char* end = nullptr;
  out = std::strtod(text.c_str() + b, &end);
  if (end == text.c_str() + b) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // Anything left after the number refuses the whole text: "2024-01-31" stops after 2024, which
  // lets AddFunction go on to try it as a date.
  return *end == '\0';
}

void ConversionFailed(sqlite3_context* ctx, std::string_view text, const char* type) {
  std::string message =
      "Conversion failed when converting the varchar value '" + std::string(text) + "' to data type " + type + ".";
  // The length -1 means up to the terminating zero. The engine copies the message, so the local
  // string may go out of scope.
  sqlite3_result_error(ctx, message.c_str(), -1);
}

// Parses "yyyy-mm-dd[ hh:mm[:ss[.fff]]]" (or a 'T' between; the fraction of a second is dropped),
// else the regional short date.
bool ParseStoredDate(std::string_view s, Date& out) {
  double fraction = 0;
  switch (ParseIsoTimestamp(s, out, fraction)) {
    case IsoTimestamp::kValid:
      return true;
    // A text recognised as ISO but invalid ends here. Falling through would let the regional
    // parser give it another meaning.
    case IsoTimestamp::kInvalid:
      return false;
    case IsoTimestamp::kNotIso:
      break;
  }
  return ParseDate(FromUtf8(s), out);
}

// The types of both operands choose the operation: two texts join, two numbers add, and a mixed
// pair converts the text first, then tries it as a date. A blob counts as text.
void AddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int ta = sqlite3_value_type(argv[0]);
  int tb = sqlite3_value_type(argv[1]);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) return;  // null
  bool text_a = ta == SQLITE_TEXT || ta == SQLITE_BLOB;
  bool text_b = tb == SQLITE_TEXT || tb == SQLITE_BLOB;
  if (text_a && text_b) {
    std::string joined(TextOf(argv[0]));
    joined += TextOf(argv[1]);
    // SQLITE_TRANSIENT makes the engine copy the bytes before `joined` is destroyed.
    sqlite3_result_text(ctx, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
    return;
  }
  if (!text_a && !text_b) {
    // Two integers stay exact and fail on 64-bit overflow. One float operand makes the sum a
    // double.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
      int64_t r;
      if (__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &r)) {
        sqlite3_result_error(ctx, "Arithmetic overflow error converting expression to data type bigint.", -1);
        return;
      }
      sqlite3_result_int64(ctx, r);
    } else {
      sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
    }
    return;
  }
  // A number and a text: the text converts to the number's type (numbers take precedence).
  sqlite3_value* number = text_a ? argv[1] : argv[0];
  // The text may stand on either side, as the sum is the same: '5' + 1 and 1 + '5' both give 6.
  std::string_view text = TextOf(text_a ? argv[0] : argv[1]);
  if (sqlite3_value_type(number) == SQLITE_INTEGER) {
    int64_t value;
    if (ParseInteger(text, value)) {
      sqlite3_result_int64(ctx, value + sqlite3_value_int64(number));
      return;
    }
  } else {
    double value;
    if (ParseReal(text, value)) {
      sqlite3_result_double(ctx, value + sqlite3_value_double(number));
      return;
    }
  }
  Date date;
  // Reached when the text is no number of the kind needed. The other operand then counts days, and
  // a fractional number moves the time of day: 0.5 adds twelve hours.
  if (!IsBlankText(text) && ParseStoredDate(text, date)) {  // datetime + days
    std::string moved = FormatIsoTimestamp(Date{date.serial + sqlite3_value_double(number)});
    sqlite3_result_text(ctx, moved.data(), static_cast<int>(moved.size()), SQLITE_TRANSIENT);
    return;
  }
  ConversionFailed(ctx, text, sqlite3_value_type(number) == SQLITE_INTEGER ? "int" : "float");
}

// Works in three steps: the value becomes text, a style reformats it if it is a date, and the
// length cuts the outcome. The cut comes last so that it applies to the styled text.
void ConvertVarcharFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return;
  std::string text;
  if (type == SQLITE_INTEGER) {
    text = std::to_string(sqlite3_value_int64(argv[0]));
  } else if (type == SQLITE_FLOAT) {
    char buffer[40];
    // "%g" keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", sqlite3_value_double(argv[0]));
    text = buffer;
  } else {
    text = std::string(TextOf(argv[0]));
  }
  // The style applies to stored text alone; numbers ignore it. Text that is no date, or a style
  // not listed below, passes through unchanged.
  if (sqlite3_value_type(argv[1]) != SQLITE_NULL && type == SQLITE_TEXT) {
    int style = sqlite3_value_int(argv[1]);
    Date date;
    if (ParseStoredDate(text, date)) {
      static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
      DateParts p = SplitDate(date);
      char buffer[40];
      // For "2024-03-05", 106 gives "05 Mar 2024", 103 "05/03/2024", 101 "03/05/2024" and 112
      // "20240305".
      switch (style) {
        case 106:
          std::snprintf(buffer, sizeof buffer, "%02d %s %04d", p.day, kMonths[p.month - 1], p.year);
          text = buffer;
          break;
        case 103:
          std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", p.day, p.month, p.year);
          text = buffer;
          break;
        case 101:
          std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", p.month, p.day, p.year);
          text = buffer;
          break;
        case 112:
          std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", p.year, p.month, p.day);
          text = buffer;
          break;
        case 120:
          text = FormatIsoTimestamp(date);
          break;
        default:
          break;
      }
    }
  }
  // The length counts characters, not bytes, so a cut does not split a multi-byte character: 6
  // turns "05 Mar 2024" into "05 Mar". A null length leaves the text whole, and zero or less
  // empties it.
  if (sqlite3_value_type(argv[2]) != SQLITE_NULL) {
    int64_t length = sqlite3_value_int64(argv[2]);
    size_t i = 0;
    for (int64_t k = 0; k < length && i < text.size(); ++k) NextCodePoint(text, i);
    text.resize(i);
  }
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void ConvertIntFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return;
    case SQLITE_INTEGER:
      sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
      return;
    case SQLITE_FLOAT:
      // Drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
      sqlite3_result_int64(ctx, static_cast<int64_t>(std::trunc(sqlite3_value_double(argv[0]))));
      return;
    default: {
      std::string_view text = TextOf(argv[0]);
      int64_t value;
      if (!ParseInteger(text, value)) {
        ConversionFailed(ctx, text, "int");
        return;
      }
      sqlite3_result_int64(ctx, value);
    }
  }
}

// Counts characters after dropping trailing spaces, so "é " (three bytes) gives 1. Numbers are
// measured by their text form.
void LenFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  std::string_view text = TextOf(argv[0]);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int64_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) NextCodePoint(text, i);
  sqlite3_result_int64(ctx, count);
}

// Reduces a declared type to its bare lower-case name: "NVARCHAR (50)" loses the parenthesis, then
// the space before it, and becomes "nvarchar". A null or empty declaration gives "sql_variant".
void SqlServerTypeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::string type(TextOf(argv[0]));
  size_t paren = type.find('(');
  if (paren != std::string::npos) type.resize(paren);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type == "integer") type = "int";
  if (type.empty()) type = "sql_variant";
  sqlite3_result_text(ctx, type.data(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
}

// The number between the parentheses: "varchar(50)" gives 50. A type without them, or with
// something other than one whole number inside, such as "decimal(10,2)" or "varchar(max)", gives
// null.
void TypeLengthFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::string_view type = TextOf(argv[0]);
  size_t open = type.find('(');
  size_t close = type.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return;
  int64_t value;
  if (ParseInteger(type.substr(open + 1, close - open - 1), value)) sqlite3_result_int64(ctx, value);
}

// Reads the scope at the time of the call, so it reports what was last stored there, or null while
// has_identity is false.
void ScopeIdentityFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* scope = static_cast<SqliteScope*>(sqlite3_user_data(ctx));
  if (scope->has_identity) sqlite3_result_int64(ctx, scope->identity);
}

// One step of a LIKE pattern. `c` matters to kLiteral alone, `negated` and `ranges` to kSet alone.
// Characters are stored case-folded, as MatchLike folds the text before comparing.
struct LikeElement {
  enum Kind { kAnyRun, kAnyOne, kLiteral, kSet } kind;
  char32_t c = 0;
  bool negated = false;
  // Inclusive bounds; a single character is a range with equal ends.
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

// Turns a decoded pattern into elements; an `escape` of 0 means none was given. A '[' with no ']'
// after it is an ordinary character.
std::vector<LikeElement> ParseLike(const std::u32string& p, char32_t escape) {
  std::vector<LikeElement> out;
  for (size_t i = 0; i < p.size(); ++i) {
    char32_t c = p[i];
    if (escape != 0 && c == escape && i + 1 < p.size()) {
      out.push_back({LikeElement::kLiteral, FoldCase(p[++i])});
    } else if (c == U'%') {
      // Neighbouring '%' signs collapse into one, as a second run would match nothing more.
      if (out.empty() || out.back().kind != LikeElement::kAnyRun) out.push_back({LikeElement::kAnyRun});
    } else if (c == U'_') {
      out.push_back({LikeElement::kAnyOne});
    } else if (c == U'[' && p.find(U']', i + 1) != std::u32string::npos) {
      size_t close = p.find(U']', i + 1);
      LikeElement set{LikeElement::kSet};
      size_t j = i + 1;
      if (j < close && p[j] == U'^') {
        set.negated = true;
        ++j;
      }
      for (; j < close; ++j) {
        char32_t lo = FoldCase(p[j]);
        // A '-' makes a range only with a character on both sides before the bracket closes:
        // "[a-z]" is one range, while "[a-]" holds 'a' and '-'.
        if (j + 2 < close && p[j + 1] == U'-') {
          set.ranges.push_back({lo, FoldCase(p[j + 2])});
          j += 2;
        } else {
          set.ranges.push_back({lo, lo});
        }
      }
      out.push_back(std::move(set));
      // Resumes at the ']', which the loop's own increment then passes.
      i = close;
    } else {
      out.push_back({LikeElement::kLiteral, FoldCase(c)});
    }
  }
  return out;
}

// A pattern read once: kept by the engine with the statement while the pattern stays the same.
struct CompiledLike {
  std::string pattern;
  char32_t escape = 0;
  std::vector<LikeElement> elements;
};

// Expects `c` already folded. kAnyRun is not matched here, because it can take any number of
// characters and MatchLike handles it itself.
bool MatchOne(const LikeElement& e, char32_t c) {
  switch (e.kind) {
    case LikeElement::kAnyOne:
      return true;
    case LikeElement::kLiteral:
      return e.c == c;
    case LikeElement::kSet: {
      bool in = false;
      for (auto [lo, hi] : e.ranges) in = in || (c >= lo && c <= hi);
      // Differs from `negated` when the character is in a plain set or outside a negated one.
      return in != e.negated;
    }
    default:
      return false;
  }
}

// Whether `text` (UTF-8) matches the elements of a pattern.
bool MatchLike(const std::vector<LikeElement>& p, std::string_view text) {
  // Kept per thread so that its storage is reused from row to row; it must be cleared on each
  // call.
  thread_local std::u32string t;  // the text decoded and case-folded
  t.clear();
  for (size_t i = 0; i < text.size();) t.push_back(FoldCase(NextCodePoint(text, i)));
  size_t pi = 0;
  size_t ti = 0;
  // `star` is the latest '%' and `mark` the text position where its run currently ends. Going back
  // to the latest one is enough, since earlier runs are already as short as they can be, which
  // leaves the most text for the rest.
  size_t star = std::string::npos;
  size_t mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi].kind == LikeElement::kAnyRun) {
      star = pi++;
      mark = ti;
    } else if (pi < p.size() && MatchOne(p[pi], t[ti])) {
      ++pi;
      ++ti;
    } else if (star != std::string::npos) {
      // The run takes one more character and the elements after it start over. With "%ab" on
      // "aab", 'b' fails at position 1, `mark` becomes 1, and "ab" then matches from there.
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == LikeElement::kAnyRun) ++pi;
  // The text is used up, so what remains of the pattern must have been runs, which may be empty.
  return pi == p.size();
}

// The engine calls this for `text LIKE pattern` with the pattern as the first argument and the
// text as the second. Any null argument gives null.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int k = 0; k < argc; ++k) {
    if (sqlite3_value_type(argv[k]) == SQLITE_NULL) return;  // null
  }
  char32_t escape = 0;
  if (argc == 3) {
    std::u32string e = Decode(TextOf(argv[2]));
    // Counted in characters, so a single accented letter is accepted although it takes several
    // bytes; an empty text is an error.
    if (e.size() != 1) {
      sqlite3_result_error(ctx, "The invalid escape character was specified in a LIKE predicate.", -1);
      return;
    }
    escape = e[0];
  }
  std::string_view pattern = TextOf(argv[0]);
  std::string_view text = TextOf(argv[1]);
  auto* kept = static_cast<CompiledLike*>(sqlite3_get_auxdata(ctx, 0));
  // The kept data belongs to argument 0, the pattern, so the engine does not drop it when the
  // escape changes. Both are therefore compared before reuse.
  if (kept != nullptr && kept->escape == escape && kept->pattern == pattern) {
    sqlite3_result_int(ctx, MatchLike(kept->elements, text) ? 1 : 0);
    return;
  }
  // Copies the pattern, as the view's bytes do not last beyond this call.
  auto compiled = new CompiledLike{std::string(pattern), escape, ParseLike(Decode(pattern), escape)};
  sqlite3_result_int(ctx, MatchLike(compiled->elements, text) ? 1 : 0);
  // The engine owns it from here (and may free it at once).
  sqlite3_set_auxdata(ctx, 0, compiled, [](void* p) { delete static_cast<CompiledLike*>(p); });
}

}  // namespace

// Letters decide first, then length, then accents, and trailing spaces do not count. Against
// "Emma", "Émile" differs first by accent, which is only noted, and then sorts before it because
// 'i' < 'm'. Indexes on columns with this collation are stored in this order, so changing it makes
// existing ones unusable until they are rebuilt.
int CompareNocase(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  // The bytes both texts share are equal letters: skip them, back to the last ASCII byte among
  // them, so that no character the loop below reads starts inside the shared part.
  size_t same = 0;
  const size_t shorter = std::min(a.size(), b.size());
  while (same < shorter && a[same] == b[same]) ++same;
  while (same > 0 && static_cast<unsigned char>(a[same - 1]) >= 0x80) --same;
  // "é" and "è" share their first byte, C3, but stepping back over it lets both be decoded whole.
  size_t i = same;
  size_t j = same;
  int accents = 0;  // the first difference of accent, decisive only when the letters are all equal
  while (i < a.size() && j < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[j]);
    // Both bytes are ASCII, so they are compared without decoding. If either is not, both sides
    // are decoded, as an accented letter may face a plain one.
    if ((ca | cb) < 0x80) {
      ++i;
      ++j;
      char32_t x = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
      char32_t y = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
      if (x != y) return x < y ? -1 : 1;
      continue;
    }
    char32_t x = FoldCase(NextCodePoint(a, i));
    char32_t y = FoldCase(NextCodePoint(b, j));
    if (x == y) continue;
    char32_t bx = BaseLetter(x);
    char32_t by = BaseLetter(y);
    if (bx != by) return bx < by ? -1 : 1;
    if (accents == 0) accents = x < y ? -1 : 1;
  }
  // A text that continues past the other sorts after it, whatever accents were noted: "é" comes
  // before "ea".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return accents;
}

// Expects the output of FoldCase; accented capitals in the Latin-1 range are returned unchanged.
// U+00E9 is entry 9 of the first table, 'e'.
char32_t BaseLetter(char32_t folded) {
  // Latin-1 0xE0..0xFF and Latin Extended-A 0x100..0x17F, each code point's letter without accent.
  static constexpr char kLatin1[] = "aaaaaaaceeeeiiiidnooooo\xF7ouuuuy\xFEy";
  static constexpr char kExtendedA[] =
      "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrsssssssstttttt"
      "uuuuuuuuuuuuwwyyyzzzzzzs";
  static_assert(sizeof kLatin1 - 1 == 32 && sizeof kExtendedA - 1 == 128);
  if (folded == 0xDF) return U's';  // sharp s
  // The cast to unsigned char keeps entries such as 0xF7 from turning into huge values where char
  // is signed.
  if (folded >= 0xE0 && folded <= 0xFF) return static_cast<unsigned char>(kLatin1[folded - 0xE0]);
  if (folded >= 0x100 && folded <= 0x17F) return static_cast<unsigned char>(kExtendedA[folded - 0x100]);
  return folded;
}

// Maps a capital to its small letter by the fixed distance of its block, and returns other
// characters unchanged. Patterns, texts and the collation all pass through here, so a change
// affects matching and sort order together.
char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // Capitals and small letters alternate here, with capitals on even code points in these ranges
    // and on odd ones in the ranges of the next line: U+0100 gives U+0101, U+0139 gives U+013A.
    if ((c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 0) return c + 1;
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1) return c + 1;
    // This capital's small letter lies back in Latin-1, so no offset within the block reaches it.
    if (c == 0x178) return 0xFF;
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  // Accented Greek capitals lie apart from the main alphabet and need their own distances: U+0388
  // + 37 is U+03AD, and U+038E + 63 is U+03CD.
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

int RegisterNocaseCollation(sqlite3* db) {
  // SQLITE_UTF8 makes the engine hand over UTF-8 bytes, which CompareNocase expects.
  return sqlite3_create_collation_v2(db, kNocaseCollation, SQLITE_UTF8, nullptr, NocaseCompare, nullptr);
}

// Stops at the first failure and returns its code, with the earlier registrations left in place.
// `scope` stays the caller's and must live as long as the connection can run statements.
int RegisterSqliteFunctions(sqlite3* db, SqliteScope* scope) {
  // Promises the engine that equal arguments give equal results, so it may reuse a result within a
  // statement.
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = RegisterNocaseCollation(db);
  // Registering "like" with two and with three arguments replaces the built-in function behind the
  // LIKE operator, without and with ESCAPE.
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "like", 2, kPure, nullptr, LikeFunction, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "like", 3, kPure, nullptr, LikeFunction, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "tb_add", 2, kPure, nullptr, AddFunction, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "tb_convert_varchar", 3, kPure, nullptr, ConvertVarcharFunction, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "tb_convert_int", 1, kPure, nullptr, ConvertIntFunction, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "tb_len", 1, kPure, nullptr, LenFunction, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "tb_sqlserver_type", 1, kPure, nullptr, SqlServerTypeFunction, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "tb_type_length", 1, kPure, nullptr, TypeLengthFunction, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    // Registered without the deterministic flag, because the answer changes as the scope is
    // updated.
    rc = sqlite3_create_function(db, "tb_scope_identity", 0, SQLITE_UTF8, scope, ScopeIdentityFunction, nullptr,
                                 nullptr);
  }
  return rc;
}

}  // namespace tarnbeck::data
