#include "data/tsql_translator.h"

#include <array>
#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

enum class Kind { kSpace, kComment, kString, kQuoted, kIdent, kNumber, kVariable, kPunct };

struct Token {
  Kind kind;
  std::u16string text;   // as written
  std::u16string value;  // lower-case word for kIdent, the unescaped name for kQuoted
  bool crlf = false;     // kSpace holding a CR LF
};

// Every unit from 0x80 up counts as a letter, so surrogate halves stay together in one name. The
// shape markers fall in that range too, which is why LexToken has to exclude them when it reads a
// shape.
bool IsIdentStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'#' || c >= 0x80;
}
bool IsIdentPart(char16_t c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$' || c == u'@'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSpaceChar(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v' || c == 0xA0;
}

// Folds ASCII letters and leaves other characters as they are, so the result has the same length
// as the input.
std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = AsciiLower(c);
  return out;
}

// Placeholders of the shape cache (TranslateTsqlCached): a literal of the text stands in its shape
// as a marker (kNumberMark or kStringMark) followed by one code unit kIndexBase + its position among
// the literals. The markers are noncharacters; a text holding one is never read as a shape.
constexpr char16_t kNumberMark = 0xFDD0;
constexpr char16_t kStringMark = 0xFDD1;
constexpr char16_t kIndexBase = 0xE000;
// 6400 literals: index 0 is written as E000 and the last, 0x18FF, as F8FF. A text with more
// literals is translated directly, without a shape.
constexpr size_t kMaxLiterals = 0x1900;  // the private use area E000..F8FF
bool IsMark(char16_t c) { return c == kNumberMark || c == kStringMark; }

// Advances `i` from just inside a literal or a delimited name to just past its `close`, where a
// doubled `close` stands for one and does not end it. False when no `close` ends it.
bool SkipDelimited(std::u16string_view s, size_t& i, char16_t close) {
  const size_t n = s.size();
  while (i < n) {
    if (s[i] == close) {
      if (i + 1 < n && s[i + 1] == close) {
        i += 2;
        continue;
      }
      ++i;
      return true;
    }
    ++i;
  }
  return false;
}

// Reads the token at `i` and advances past it. In a shape, a placeholder reads as the literal it
// stands for and the markers end names. False when the text cannot be read (an unterminated literal,
// name or comment).
bool LexToken(std::u16string_view s, size_t& i, Kind& kind, bool& crlf, bool shape) {
  const size_t n = s.size();
  // Without this exclusion a marker directly after a name, as in the shape of a'x', would be
  // swallowed into the name, and the shape would split differently from the text it was made from.
  auto ident_start = [shape](char16_t c) { return IsIdentStart(c) && !(shape && IsMark(c)); };
  auto ident_part = [shape](char16_t c) { return IsIdentPart(c) && !(shape && IsMark(c)); };
  char16_t c = s[i];
  crlf = false;
  // This test comes first and takes both units at once, because the index unit alone would read as
  // the start of a name.
  if (shape && IsMark(c) && i + 1 < n) {
    kind = c == kNumberMark ? Kind::kNumber : Kind::kString;
    i += 2;
  } else if (IsSpaceChar(c)) {
    while (i < n && IsSpaceChar(s[i])) {
      if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') crlf = true;
      ++i;
    }
    kind = Kind::kSpace;
  } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
    while (i < n && s[i] != u'\r' && s[i] != u'\n') ++i;
    kind = Kind::kComment;
  } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
    int depth = 0;
    while (i < n) {
      if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
        ++depth;
        i += 2;
      } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
        --depth;
        i += 2;
        if (depth == 0) break;
      } else {
        ++i;
      }
    }
    if (depth != 0) return false;
    kind = Kind::kComment;
  } else if (c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'')) {
    // The N prefix has to be caught before the name branch, which would otherwise read N as a word
    // and leave a separate string.
    i += (c == u'\'') ? 1 : 2;
    if (!SkipDelimited(s, i, u'\'')) return false;
    kind = Kind::kString;
  } else if (c == u'[' || c == u'"') {
    ++i;
    if (!SkipDelimited(s, i, c == u'[' ? u']' : u'"')) return false;
    kind = Kind::kQuoted;
  } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(s[i + 1]))) {
    if (c == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
      i += 2;
      while (i < n && (IsDigit(s[i]) || (AsciiLower(s[i]) >= u'a' && AsciiLower(s[i]) <= u'f'))) ++i;
    } else {
      while (i < n && (IsDigit(s[i]) || s[i] == u'.')) ++i;
      // The exponent belongs to the number when a digit follows it: 1e5 and 1e-5 are one token
      // each, while 1ex is the number 1 and then the name ex.
      if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
        if (j < n && IsDigit(s[j])) {
          i = j;
          while (i < n && IsDigit(s[i])) ++i;
        }
      }
    }
    kind = Kind::kNumber;
  } else if (c == u'@') {
    // A name part may hold @, so @@identity comes out as a single variable token.
    ++i;
    while (i < n && ident_part(s[i])) ++i;
    kind = Kind::kVariable;
  } else if (ident_start(c)) {
    while (i < n && ident_part(s[i])) ++i;
    kind = Kind::kIdent;
  } else {
    static const char16_t* const kTwo[] = {u"<>", u"<=", u">=", u"!=", u"!<", u"!>", u"||"};
    // A character that no other branch claims becomes a one-unit token, so each call moves forward
    // and the loops over the text end.
    size_t len = 1;
    for (const char16_t* op : kTwo) {
      if (i + 1 < n && s[i] == op[0] && s[i + 1] == op[1]) len = 2;
    }
    i += len;
    kind = Kind::kPunct;
  }
  return true;
}

// False when the text cannot be read (an unterminated literal, name or comment).
bool Tokenize(const std::u16string& s, std::vector<Token>& out, bool shape = false) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    size_t start = i;
    Kind kind;
    bool crlf;
    if (!LexToken(s, i, kind, crlf, shape)) return false;
    std::u16string text = s.substr(start, i - start);
    switch (kind) {
      case Kind::kSpace:
        out.push_back({kind, std::move(text), {}, crlf});
        break;
      case Kind::kString:
        // A placeholder has no prefix to drop: its first unit is the marker, and erasing it would
        // lose the literal's kind and leave a bare index.
        if (text[0] != u'\'' && !IsMark(text[0])) text.erase(0, 1);  // N'...' is the same text here
        out.push_back({kind, std::move(text)});
        break;
      case Kind::kQuoted: {
        // Undoes the doubling, so that QuoteName can apply its own: [a]]b] gives the name a]b, the
        // second closer being skipped by the extra step of k.
        const char16_t close = text[0] == u'[' ? u']' : u'"';
        std::u16string name;
        for (size_t k = 1; k + 1 < text.size(); ++k) {
          name += text[k];
          if (text[k] == close) ++k;  // a doubled closer stands for one
        }
        out.push_back({kind, std::move(text), std::move(name)});
        break;
      }
      case Kind::kVariable:
      case Kind::kIdent: {
        // The text keeps its case for the output; the lower-case value is what keyword tests and
        // the @@identity test compare.
        std::u16string value = Lower(text);
        out.push_back({kind, std::move(text), std::move(value)});
        break;
      }
      default:
        out.push_back({kind, std::move(text)});
        break;
    }
  }
  return true;
}

// The length test keeps < from matching the first unit of <= or <>.
bool IsPunct(const Token& t, char16_t c) { return t.kind == Kind::kPunct && t.text.size() == 1 && t.text[0] == c; }
bool IsWord(const Token& t, std::u16string_view word) { return t.kind == Kind::kIdent && t.value == word; }
bool IsBlank(const Token& t) { return t.kind == Kind::kSpace || t.kind == Kind::kComment; }

// Words that never start or continue an operand.
const std::unordered_set<std::u16string>& Boundaries() {
  // ParsePrimary refuses these as names, so in "select a + b" the chain starts at a and not at
  // select. The word case is listed too, but ParsePrimary tries CASE ... END before it looks here.
  // The set is allocated once and never destroyed, so it outlives static destruction at exit.
  static const auto* set = new std::unordered_set<std::u16string>{
      u"select", u"from",   u"where",  u"and",     u"or",     u"not",    u"on",        u"as",      u"set",    u"values",
      u"like",   u"in",     u"is",     u"between", u"then",   u"else",   u"when",      u"end",     u"order",  u"group",
      u"by",     u"having", u"union",  u"all",     u"join",   u"inner",  u"left",      u"right",   u"outer",  u"cross",
      u"full",   u"into",   u"asc",    u"desc",    u"escape", u"top",    u"distinct",  u"exists",  u"insert", u"update",
      u"delete", u"limit",  u"offset", u"collate", u"with",   u"exec",   u"execute",   u"declare", u"begin",  u"if",
      u"while",  u"return", u"glob",   u"any",     u"some",   u"except", u"intersect", u"case"};
  return *set;
}

// A line break before one of these may start a new statement where no semicolon was written; Split
// decides.
const std::unordered_set<std::u16string>& StatementWords() {
  static const auto* set = new std::unordered_set<std::u16string>{
      u"select", u"insert", u"update", u"delete", u"set",   u"declare",  u"exec",  u"execute",
      u"if",     u"begin",  u"create", u"drop",   u"alter", u"truncate", u"print", u"return"};
  return *set;
}

// A token with its parenthesised group, when it opens one.
struct Node {
  // For a group this is the opening parenthesis. The closing one is not stored, and EmitGroup
  // writes it again.
  Token token;
  std::vector<Node> kids;
  bool group = false;
};

using Nodes = std::span<const Node>;

// Deeper nesting than the engine takes (its expression depth limit is 1000) is not translated, which
// also bounds the recursion here and in the emitter.
constexpr int kMaxDepth = 1000;

// Builds the nodes of one nesting level and leaves `i` after what it consumed. `inner` says that a
// closing parenthesis is owed: meeting one when none is owed, or running out of tokens while one
// is, makes the result false.
bool BuildTree(std::span<const Token> tokens, size_t& i, std::vector<Node>& out, bool inner, int depth = 0) {
  if (depth > kMaxDepth) return false;
  while (i < tokens.size()) {
    const Token& t = tokens[i];
    if (IsPunct(t, u')')) {
      if (!inner) return false;
      ++i;
      return true;
    }
    Node node{t};
    // Steps past the opening parenthesis before the recursion, so the nested call starts at the
    // first token inside the group.
    ++i;
    if (IsPunct(t, u'(')) {
      node.group = true;
      if (!BuildTree(tokens, i, node.kids, true, depth + 1)) return false;
    }
    out.push_back(std::move(node));
  }
  return !inner;
}

// Writes a name in SQLite's double quotes and doubles any quote within it: a"b becomes "a""b".
std::u16string QuoteName(std::u16string_view name) {
  std::u16string out = u"\"";
  for (char16_t c : name) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
  return out;
}

constexpr std::u16string_view kColumnsCatalogue =
    u"(SELECT 'main' AS table_catalog, 'dbo' AS table_schema, m.name COLLATE TB_NOCASE AS table_name, "
    u"p.name COLLATE TB_NOCASE AS column_name, p.cid + 1 AS ordinal_position, p.dflt_value AS column_default, "
    u"CASE WHEN p.\"notnull\" OR p.pk > 0 THEN 'NO' ELSE 'YES' END AS is_nullable, "
    u"tb_sqlserver_type(p.type) COLLATE TB_NOCASE AS data_type, "
    u"tb_type_length(p.type) AS character_maximum_length "
    u"FROM sqlite_master m JOIN pragma_table_info(m.name) p "
    u"WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_')";

// The names of the text types of convert() and the like.
bool IsTextType(const std::u16string& word) {
  return word == u"varchar" || word == u"nvarchar" || word == u"char" || word == u"nchar" || word == u"text" ||
         word == u"ntext";
}

// The to_char picture of a T-SQL date style written for PostgreSQL, or null for a style it does not
// write that way.
const char16_t* PostgresDateStyle(std::u16string_view style) {
  if (style == u"106") return u"DD Mon YYYY";
  if (style == u"103") return u"DD/MM/YYYY";
  if (style == u"112") return u"YYYYMMDD";
  if (style == u"120") return u"YYYY-MM-DD HH24:MI:SS";
  if (style == u"23") return u"YYYY-MM-DD";
  return nullptr;
}

class Emitter {
 public:
  // `after_insert`: an insert ran earlier in the same batch (whose identity SCOPE_IDENTITY() gives).
  Emitter(SqlDialect dialect, bool after_insert)
      : postgres_(dialect == SqlDialect::kPostgresql), after_insert_(after_insert) {}

  // Set when, in a shape, the translation depends on a literal's text (it cannot stand for others).
  bool shape_unsafe = false;

  std::u16string Emit(Nodes nodes) {
    Level level;
    std::u16string out;
    size_t i = 0;
    while (i < nodes.size()) {
      const Node& node = nodes[i];
      bool item_part = false;  // the node belongs to the ORDER BY item being written
      if (postgres_) {
        if (!node.group && IsWord(node.token, u"by") && level.prev == u"order") {
          i = EmitOne(nodes, i, out, level);
          level.order = Level::OrderItem{};
          continue;
        }
        if (level.order && !node.group) NoteOrderToken(node.token, out, level);
        item_part = level.order && (node.group || (!IsBlank(node.token) && !IsPunct(node.token, u',')));
      }
      i = EmitStep(nodes, i, out, level);
      if (item_part) level.order->end = out.size();
    }
    if (level.order) EndOrderItem(out, level);
    out += level.limit;
    return out;
  }

 private:
  const bool postgres_;
  const bool after_insert_;

  struct Level {
    std::u16string prev;   // the last word seen at this level (lower case), for TOP
    std::u16string limit;  // " LIMIT n" to append at the end of the level
    // PostgreSQL, inside an ORDER BY list at this level: the item being written.
    struct OrderItem {
      size_t end = 0;      // where its text ends in the level's output; 0: it has not begun
      bool desc = false;   // DESC
      bool nulls = false;  // it says NULLS FIRST|LAST itself
    };
    std::optional<OrderItem> order;
  };

  // PostgreSQL sorts nulls after every value; SQL Server and the embedded engine before: an ORDER
  // BY item says where they go (NULLS FIRST ascending, NULLS LAST descending) unless it does itself.
  // The schema's indexes are declared in the same order (NULLS FIRST) so that they serve these
  // reads. Every item gets it, the engine not knowing here which columns can hold a null.
  static void EndOrderItem(std::u16string& out, Level& level) {
    if (level.order->end != 0 && !level.order->nulls) {
      out.insert(level.order->end, level.order->desc ? u" NULLS LAST" : u" NULLS FIRST");
    }
    level.order = Level::OrderItem{};
  }

  // A token of the ORDER BY list at this level, before it is written: a comma ends an item, a word
  // that follows the list ends it, DESC and NULLS are noted.
  static void NoteOrderToken(const Token& t, std::u16string& out, Level& level) {
    if (IsPunct(t, u',')) {
      EndOrderItem(out, level);
    } else if (IsPunct(t, u';') || IsWord(t, u"limit") || IsWord(t, u"offset") || IsWord(t, u"fetch") ||
               IsWord(t, u"for") || IsWord(t, u"option") || IsWord(t, u"union") || IsWord(t, u"except") ||
               IsWord(t, u"intersect") || IsWord(t, u"rows") || IsWord(t, u"range")) {
      EndOrderItem(out, level);
      level.order.reset();
    } else if (IsWord(t, u"desc")) {
      level.order->desc = true;
    } else if (IsWord(t, u"nulls")) {
      level.order->nulls = true;
    }
  }

  // Emits the construct that starts at i (a LIKE, a '+' chain, or one node); returns the index after it.
  size_t EmitStep(Nodes nodes, size_t i, std::u16string& out, Level& level) {
    size_t end = 0;
    std::vector<size_t> terms;  // start, end pairs
    std::vector<char16_t> ops;
    if (postgres_ && EmitLike(nodes, i, end, out)) {
      level.prev = u"";
      return end;
    }
    if (ParseChain(nodes, i, end, terms, ops)) {
      out += EmitChain(nodes, terms, ops);
      level.prev = u"";
      return end;
    }
    return EmitOne(nodes, i, out, level);
  }

  static size_t SkipBlank(Nodes nodes, size_t i) {
    while (i < nodes.size() && IsBlank(nodes[i].token)) ++i;
    return i;
  }

  // One operand: unary signs, then a literal, a variable, a (possibly dotted) name with an optional
  // call group, a group, or CASE ... END. Returns the index after it, or 0 when there is none.
  static size_t ParsePrimary(Nodes nodes, size_t i) {
    i = SkipBlank(nodes, i);
    while (i < nodes.size() &&
           (IsPunct(nodes[i].token, u'-') || IsPunct(nodes[i].token, u'+') || IsPunct(nodes[i].token, u'~'))) {
      i = SkipBlank(nodes, i + 1);
    }
    if (i >= nodes.size()) return 0;
    const Node& node = nodes[i];
    const Token& t = node.token;
    if (node.group) return i + 1;
    if (t.kind == Kind::kString || t.kind == Kind::kNumber || t.kind == Kind::kVariable) return i + 1;
    if (IsPunct(t, u'?')) return i + 1;  // a bound value's place, as its literal would stand
    if (t.kind == Kind::kIdent && t.value == u"case") {
      int depth = 0;
      for (size_t j = i; j < nodes.size(); ++j) {
        if (IsWord(nodes[j].token, u"case")) ++depth;
        if (IsWord(nodes[j].token, u"end") && --depth == 0) return j + 1;
      }
      return 0;
    }
    if (t.kind == Kind::kQuoted || (t.kind == Kind::kIdent && !Boundaries().count(t.value))) {
      size_t j = i + 1;
      while (j + 1 < nodes.size() && IsPunct(nodes[j].token, u'.') &&
             (nodes[j + 1].token.kind == Kind::kIdent || nodes[j + 1].token.kind == Kind::kQuoted ||
              IsPunct(nodes[j + 1].token, u'*'))) {
        j += 2;
      }
      size_t k = SkipBlank(nodes, j);
      if (k < nodes.size() && nodes[k].group) return k + 1;
      return j;
    }
    return 0;
  }

  // Reads operands joined by *, / and %, which bind tighter than +, so "a + b * c" keeps b * c
  // whole as the second term. An operator with no operand after it is left outside the term.
  static size_t ParseTerm(Nodes nodes, size_t i) {
    size_t end = ParsePrimary(nodes, i);
    if (end == 0) return 0;
    while (true) {
      size_t j = SkipBlank(nodes, end);
      if (j < nodes.size() &&
          (IsPunct(nodes[j].token, u'*') || IsPunct(nodes[j].token, u'/') || IsPunct(nodes[j].token, u'%'))) {
        size_t next = ParsePrimary(nodes, j + 1);
        if (next == 0) break;
        end = next;
      } else {
        break;
      }
    }
    return end;
  }

  // An additive chain starting at i that holds at least one '+'.
  static bool ParseChain(Nodes nodes, size_t i, size_t& end, std::vector<size_t>& terms, std::vector<char16_t>& ops) {
    if (IsBlank(nodes[i].token)) return false;
    size_t term_end = ParseTerm(nodes, i);
    if (term_end == 0) return false;
    // Terms are kept flat as start and end pairs: term k lies in terms[2k] up to, but not
    // including, terms[2k + 1], and ops[k] stands between terms k and k + 1.
    terms = {i, term_end};
    ops.clear();
    bool plus = false;
    while (true) {
      size_t j = SkipBlank(nodes, term_end);
      if (j >= nodes.size() || !(IsPunct(nodes[j].token, u'+') || IsPunct(nodes[j].token, u'-'))) break;
      size_t start = SkipBlank(nodes, j + 1);
      size_t next = ParseTerm(nodes, start);
      // No operand follows, so the chain ends at its last whole term and the operator is left for
      // the caller to emit as written.
      if (next == 0) break;
      ops.push_back(nodes[j].token.text[0]);
      if (nodes[j].token.text[0] == u'+') plus = true;
      terms.push_back(start);
      terms.push_back(next);
      term_end = next;
    }
    end = term_end;
    // A chain with only minus signs needs no rewriting, so it is refused here and copied node by
    // node.
    return plus;
  }

  // PostgreSQL: `a [NOT] LIKE b [ESCAPE c]` starting at i -> [NOT ]tb_like(a, b[, c]); `end` the index
  // after it. False when no LIKE follows the operand at i.
  bool EmitLike(Nodes nodes, size_t i, size_t& end, std::u16string& out) {
    if (IsBlank(nodes[i].token)) return false;
    std::vector<size_t> terms;
    std::vector<char16_t> ops;
    size_t left_end = 0;
    ParseChain(nodes, i, left_end, terms, ops);
    if (left_end == 0) return false;
    size_t j = SkipBlank(nodes, left_end);
    bool negated = false;
    if (j < nodes.size() && IsWord(nodes[j].token, u"not")) {
      negated = true;
      j = SkipBlank(nodes, j + 1);
    }
    if (j >= nodes.size() || !IsWord(nodes[j].token, u"like")) return false;
    size_t right = SkipBlank(nodes, j + 1);
    if (right >= nodes.size()) return false;
    size_t right_end = 0;
    ParseChain(nodes, right, right_end, terms, ops);
    if (right_end == 0) return false;
    std::u16string call = u"tb_like(" + Emit(nodes.subspan(i, left_end - i)) + u", " +
                          Emit(nodes.subspan(right, right_end - right));
    end = right_end;
    size_t k = SkipBlank(nodes, right_end);
    if (k < nodes.size() && IsWord(nodes[k].token, u"escape")) {
      size_t escape = SkipBlank(nodes, k + 1);
      size_t escape_end = ParsePrimary(nodes, escape);
      if (escape_end == 0) return false;
      call += u", " + Emit(nodes.subspan(escape, escape_end - escape));
      end = escape_end;
    }
    out += (negated ? u"NOT " : u"") + call + u")";
    return true;
  }

  // Whether nodes [b, e) hold a text: a string literal or a text type's name, at any depth.
  static bool HoldsText(Nodes nodes, size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
      const Node& node = nodes[i];
      if (node.token.kind == Kind::kString) return true;
      if (node.token.kind == Kind::kIdent && IsTextType(node.token.value)) return true;
      if (node.group && HoldsText(node.kids, 0, node.kids.size())) return true;
    }
    return false;
  }

  // Emits nodes b to e without looking for a chain at this level, as the caller has already taken
  // it apart. The span keeps its start at 0 so that EmitOne can look back for a dot before the
  // node, and is cut at e so that it cannot look ahead into the next term.
  std::u16string EmitRange(Nodes nodes, size_t b, size_t e) {
    std::u16string out;
    Level level;
    for (size_t i = b; i < e;) i = EmitOne(nodes.subspan(0, e), i, out, level);
    out += level.limit;
    return out;
  }

  std::u16string EmitChain(Nodes nodes, const std::vector<size_t>& terms, const std::vector<char16_t>& ops) {
    if (postgres_) return EmitPostgresChain(nodes, terms, ops);
    std::u16string result = EmitRange(nodes, terms[0], terms[1]);
    for (size_t k = 0; k < ops.size(); ++k) {
      std::u16string operand = EmitRange(nodes, terms[2 * k + 2], terms[2 * k + 3]);
      if (ops[k] == u'+') {
        result = u"tb_add(" + result + u", " + operand + u")";
      } else {
        result = result + u" - " + operand;
      }
    }
    return result;
  }

  // PostgreSQL: a chain that holds a text concatenates ('||', null for a null part, as T-SQL's '+'
  // on texts); any other chain adds as written.
  std::u16string EmitPostgresChain(Nodes nodes, const std::vector<size_t>& terms, const std::vector<char16_t>& ops) {
    bool text = false;
    for (size_t k = 0; k + 1 < terms.size(); k += 2) text = text || HoldsText(nodes, terms[k], terms[k + 1]);
    std::u16string result = EmitRange(nodes, terms[0], terms[1]);
    for (size_t k = 0; k < ops.size(); ++k) {
      std::u16string operand = EmitRange(nodes, terms[2 * k + 2], terms[2 * k + 3]);
      if (ops[k] == u'+' && text) {
        result = u"(" + result + u" || " + operand + u")";
      } else {
        result = result + u" " + ops[k] + u" " + operand;
      }
    }
    return result;
  }

  std::u16string EmitGroup(const Node& node) { return u"(" + Emit(node.kids) + u")"; }

  // isNull(a, 'text'): T-SQL converts the text to a's type ('' is 0 for a number); coalesce would
  // make the server read the literal as a's type and refuse ''. tb_isnull (schema.sql) converts.
  static bool FallsBackToText(const Node& group) {
    size_t commas = 0;
    size_t second = 0;
    for (size_t k = 0; k < group.kids.size(); ++k) {
      if (IsPunct(group.kids[k].token, u',')) {
        ++commas;
        second = k + 1;
      }
    }
    if (commas != 1) return false;
    size_t at = SkipBlank(group.kids, second);
    return at < group.kids.size() && !group.kids[at].group && group.kids[at].token.kind == Kind::kString &&
           SkipBlank(group.kids, at + 1) == group.kids.size();
  }

  // convert(type[(n)], expr[, style]).
  bool EmitConvert(const Node& group, std::u16string& out) {
    std::vector<std::vector<Node>> args(1);
    for (const Node& kid : group.kids) {
      if (IsPunct(kid.token, u',')) {
        args.emplace_back();
      } else {
        args.back().push_back(kid);
      }
    }
    if (args.size() < 2 || args.size() > 3) return false;
    Nodes type_nodes = args[0];
    size_t t = SkipBlank(type_nodes, 0);
    if (t >= type_nodes.size() || type_nodes[t].token.kind != Kind::kIdent) return false;
    const std::u16string& type = type_nodes[t].token.value;
    std::u16string length = u"30";
    size_t g = SkipBlank(type_nodes, t + 1);
    if (g < type_nodes.size()) {
      if (!type_nodes[g].group) return false;
      length = Emit(type_nodes[g].kids);
      if (length.find(kStringMark) != std::u16string::npos) shape_unsafe = true;  // the literal decides
      if (Lower(length).find(u"max") != std::u16string::npos) length = u"NULL";
      if (SkipBlank(type_nodes, g + 1) != type_nodes.size()) return false;
    }
    std::u16string expr = Emit(args[1]);
    std::u16string style = args.size() == 3 ? Emit(args[2]) : u"NULL";
    if (postgres_) return EmitPostgresConvert(type, length, expr, style, out);
    if (type == u"varchar" || type == u"nvarchar" || type == u"char" || type == u"nchar" || type == u"text" ||
        type == u"ntext") {
      out += u"tb_convert_varchar(" + expr + u", " + style + u", " + length + u")";
    } else if (type == u"int" || type == u"integer" || type == u"smallint" || type == u"tinyint" || type == u"bigint" ||
               type == u"bit") {
      out += u"tb_convert_int(" + expr + u")";
    } else if (type == u"float" || type == u"real" || type == u"decimal" || type == u"numeric" || type == u"money") {
      out += u"CAST(" + expr + u" AS REAL)";
    } else if (type == u"datetime" || type == u"date" || type == u"smalldatetime") {
      out += u"(" + expr + u")";
    } else {
      return false;
    }
    return true;
  }

  bool EmitPostgresConvert(const std::u16string& type, const std::u16string& length, std::u16string expr,
                           const std::u16string& style, std::u16string& out) {
    while (!expr.empty() && IsSpaceChar(expr.front())) expr.erase(0, 1);
    while (!expr.empty() && IsSpaceChar(expr.back())) expr.pop_back();
    if (IsTextType(type)) {
      if (style.find(kNumberMark) != std::u16string::npos || style.find(kStringMark) != std::u16string::npos) {
        shape_unsafe = true;  // the style's value decides the picture
      }
      std::u16string trimmed = style;
      while (!trimmed.empty() && IsSpaceChar(trimmed.back())) trimmed.pop_back();
      while (!trimmed.empty() && IsSpaceChar(trimmed.front())) trimmed.erase(0, 1);
      if (const char16_t* picture = PostgresDateStyle(trimmed)) {
        out += u"to_char(CAST(" + expr + u" AS timestamp), '" + picture + u"')";
      } else if (length == u"NULL") {
        out += u"CAST(" + expr + u" AS text)";
      } else {
        out += u"CAST(" + expr + u" AS varchar(" + length + u"))";
      }
    } else if (type == u"int" || type == u"integer" || type == u"smallint" || type == u"tinyint" || type == u"bit") {
      out += u"CAST(" + expr + u" AS integer)";
    } else if (type == u"bigint") {
      out += u"CAST(" + expr + u" AS bigint)";
    } else if (type == u"float" || type == u"real" || type == u"decimal" || type == u"numeric" || type == u"money") {
      out += u"CAST(" + expr + u" AS double precision)";
    } else if (type == u"datetime" || type == u"date" || type == u"smalldatetime") {
      out += u"CAST(" + expr + u" AS timestamp)";
    } else {
      return false;
    }
    return true;
  }

  // The identity of the batch's own last insert.
  std::u16string IdentityExpression() const {
    if (!postgres_) return u"tb_scope_identity()";
    return after_insert_ ? u"lastval()" : u"NULL";
  }

  // Emits the node at i (and whatever construct starts there); returns the index after it.
  size_t EmitOne(Nodes nodes, size_t i, std::u16string& out, Level& level) {
    const Node& node = nodes[i];
    const Token& t = node.token;
    if (node.group) {
      out += EmitGroup(node);
      level.prev.clear();
      return i + 1;
    }
    switch (t.kind) {
      case Kind::kQuoted:
        out += QuoteName(postgres_ ? Lower(t.value) : t.value);
        level.prev.clear();
        return i + 1;
      case Kind::kVariable:
        if (t.value == u"@@identity") {
          out += postgres_ ? IdentityExpression() : u"last_insert_rowid()";
        } else {
          out += t.text;
        }
        level.prev.clear();
        return i + 1;
      case Kind::kIdent:
        break;
      default:
        out += t.text;
        if (!IsBlank(t)) level.prev.clear();
        return i + 1;
    }
    const std::u16string& word = t.value;
    size_t next = SkipBlank(nodes, i + 1);
    bool call = next < nodes.size() && nodes[next].group;
    bool after_dot = i > 0 && IsPunct(nodes[i - 1].token, u'.');
    if (!after_dot && call) {
      if (word == u"isnull") {
        out += (postgres_ ? (FallsBackToText(nodes[next]) ? u"tb_isnull" : u"coalesce") : u"ifnull") +
               EmitGroup(nodes[next]);
        level.prev.clear();
        return next + 1;
      }
      if (word == u"replace" && postgres_) {
        // PostgreSQL refuses replace() on a case-blind (nondeterministic) column: tb_replace
        // (schema.sql) replaces under "C", matching case exactly where SQL Server's follows the
        // column's case-blind collation (what the library and the site replace is spaces).
        out += u"tb_replace" + EmitGroup(nodes[next]);
        level.prev.clear();
        return next + 1;
      }
      if (word == u"getdate" && nodes[next].kids.empty()) {
        out += postgres_ ? u"LOCALTIMESTAMP(0)" : u"datetime('now','localtime')";
        level.prev.clear();
        return next + 1;
      }
      if (word == u"scope_identity" && nodes[next].kids.empty()) {
        out += IdentityExpression();
        level.prev.clear();
        return next + 1;
      }
      if (word == u"len") {
        out += postgres_ ? u"length(rtrim" + EmitGroup(nodes[next]) + u")" : u"tb_len" + EmitGroup(nodes[next]);
        level.prev.clear();
        return next + 1;
      }
      if (word == u"convert") {
        std::u16string converted;
        if (EmitConvert(nodes[next], converted)) {
          out += converted;
          level.prev.clear();
          return next + 1;
        }
      }
    }
    if (!after_dot && !call && (word == u"true" || word == u"false")) {
      out += QuoteName(t.text);
      level.prev.clear();
      return i + 1;
    }
    if (word == u"top" && (level.prev == u"select" || level.prev == u"distinct" || level.prev == u"all") &&
        next < nodes.size() && (nodes[next].token.kind == Kind::kNumber || nodes[next].group)) {
      level.limit = u" LIMIT " + (nodes[next].group ? EmitGroup(nodes[next]) : nodes[next].token.text);
      level.prev = u"top";
      size_t after = next + 1;
      if (after < nodes.size() && nodes[after].token.kind == Kind::kSpace) ++after;  // one space goes with it
      return after;
    }
    if (word == u"information_schema" && i + 2 < nodes.size() && IsPunct(nodes[i + 1].token, u'.') &&
        IsWord(nodes[i + 2].token, u"columns")) {
      out += postgres_ ? std::u16string_view(u"tb_columns") : kColumnsCatalogue;
      size_t k = SkipBlank(nodes, i + 3);
      bool alias = k < nodes.size() && (nodes[k].token.kind == Kind::kQuoted ||
                                        (nodes[k].token.kind == Kind::kIdent &&
                                         (nodes[k].token.value == u"as" || !Boundaries().count(nodes[k].token.value))));
      if (!alias) out += u" AS columns";
      level.prev.clear();
      return i + 3;
    }
    out += t.text;
    level.prev = word;
    return i + 1;
  }
};

struct Statement {
  std::vector<Token> tokens;
};

// Cuts a batch at semicolons and at a CR LF followed directly by a statement word, both outside
// parentheses. A lone line feed does not cut, and neither does a break separated from the word by
// a comment.
std::vector<Statement> Split(const std::vector<Token>& tokens) {
  std::vector<Statement> out(1);
  int depth = 0;
  // Empty both for a statement with nothing in it yet and for one that starts with something other
  // than a word.
  auto first_word = [](const Statement& s) -> std::u16string {
    for (const Token& t : s.tokens) {
      if (!IsBlank(t)) return t.kind == Kind::kIdent ? t.value : std::u16string();
    }
    return {};
  };
  auto has_word = [](const Statement& s, std::u16string_view w) {
    // Words inside parentheses do not count, so a SELECT within a subquery is not mistaken for the
    // one that supplies an INSERT's rows.
    int d = 0;
    for (const Token& t : s.tokens) {
      if (IsPunct(t, u'(')) ++d;
      if (IsPunct(t, u')')) --d;
      if (d == 0 && IsWord(t, w)) return true;
    }
    return false;
  };
  auto last_word = [](const Statement& s) -> const Token* {
    for (auto it = s.tokens.rbegin(); it != s.tokens.rend(); ++it) {
      if (!IsBlank(*it)) return &*it;
    }
    return nullptr;
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (IsPunct(t, u'(')) ++depth;
    if (IsPunct(t, u')')) --depth;
    if (depth == 0 && IsPunct(t, u';')) {
      out.emplace_back();
      continue;
    }
    if (depth == 0 && t.kind == Kind::kSpace && t.crlf && i + 1 < tokens.size() && tokens[i + 1].kind == Kind::kIdent &&
        StatementWords().count(tokens[i + 1].value)) {
      const std::u16string& next = tokens[i + 1].value;
      Statement& current = out.back();
      std::u16string head = first_word(current);
      const Token* prev = last_word(current);
      bool continuation = false;
      if (head.empty()) continuation = true;
      if (next == u"select") {
        // After UNION, EXCEPT or INTERSECT, with or without ALL, the SELECT on the next line is
        // the other half of the same query.
        if (prev && (IsWord(*prev, u"union") || IsWord(*prev, u"all") || IsWord(*prev, u"except") ||
                     IsWord(*prev, u"intersect"))) {
          continuation = true;
        }
        // INSERT ... CR LF SELECT: the rows to insert, unless the insert already has them.
        if (head == u"insert" && !has_word(current, u"values") && !has_word(current, u"select")) continuation = true;
      }
      // In "update t" CR LF "set a = 1" the SET is the update's own clause. Once the update has
      // one, a further SET on a new line starts a statement.
      if (next == u"set" && head == u"update" && !has_word(current, u"set")) continuation = true;
      if (!continuation) {
        out.emplace_back();
        // The line break itself is dropped along with the cut; a continuation falls through and
        // keeps it.
        continue;
      }
    }
    out.back().tokens.push_back(t);
  }
  return out;
}

// Recognises SET options with no counterpart in SQLite, such as "set nocount on", so that
// Translate can leave them out. Exactly three words must remain after blanks, so a statement with
// anything more in it is kept.
bool IsDroppedSet(const std::vector<Token>& tokens) {
  std::vector<const Token*> words;
  for (const Token& t : tokens) {
    if (!IsBlank(t)) words.push_back(&t);
  }
  if (words.size() != 3 || !IsWord(*words[0], u"set") || words[1]->kind != Kind::kIdent) return false;
  static const std::unordered_set<std::u16string> kOptions = {
      u"nocount", u"ansi_nulls", u"quoted_identifier", u"ansi_warnings", u"ansi_padding", u"concat_null_yields_null"};
  return kOptions.count(words[1]->value) && (IsWord(*words[2], u"on") || IsWord(*words[2], u"off"));
}

// Passes the whole text through as a single statement, marked as not translated. The first 16
// units are enough to recognise the leading word after up to ten blanks.
TranslatedBatch Unchanged(const std::u16string& tsql) {
  TranslatedBatch batch;
  batch.translated = false;
  std::u16string lower = Lower(tsql.substr(0, 16));
  size_t p = lower.find_first_not_of(u" \t\r\n");
  auto starts = [&](std::u16string_view word) {
    return p != std::u16string::npos && lower.compare(p, word.size(), word) == 0;
  };
  batch.statements.push_back({ToUtf8(tsql), starts(u"insert"), starts(u"create")});
  return batch;
}

// The top-level nodes of `tree` other than blanks.
std::vector<const Node*> Solid(const std::vector<Node>& tree) {
  std::vector<const Node*> out;
  for (const Node& node : tree) {
    if (!IsBlank(node.token)) out.push_back(&node);
  }
  return out;
}

// INSERT INTO name [(columns)] VALUES (...): one row, nothing after it.
bool IsSingleRowInsert(const std::vector<Node>& tree) {
  std::vector<const Node*> solid = Solid(tree);
  for (size_t i = 0; i < solid.size(); ++i) {
    if (IsWord(solid[i]->token, u"select") || IsWord(solid[i]->token, u"returning")) return false;
    if (IsWord(solid[i]->token, u"values")) return i + 2 == solid.size() && solid[i + 1]->group;
  }
  return false;
}

// The table of an INSERT [INTO] [schema.]name: the last part of the name, in lower case (as the
// PostgreSQL writer gives [bracketed] names and the server folds plain ones). Empty when unclear.
std::string InsertedTable(const std::vector<Node>& tree) {
  std::vector<const Node*> solid = Solid(tree);
  size_t i = 1;
  if (i < solid.size() && IsWord(solid[i]->token, u"into")) ++i;
  std::u16string name;
  for (; i < solid.size(); ++i) {
    const Token& t = solid[i]->token;
    if (solid[i]->group) break;
    if (t.kind == Kind::kIdent || t.kind == Kind::kQuoted) {
      name = t.value;
    } else if (!IsPunct(t, u'.')) {
      break;
    }
  }
  return ToUtf8(Lower(name));
}

// The names after AS (a word or a [bracketed] or "quoted" name) that hold a capital letter.
void CollectAliases(const std::vector<Token>& tokens, std::vector<std::string>& aliases) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::kIdent || tokens[i].value != u"as") continue;
    size_t j = i + 1;
    while (j < tokens.size() && IsBlank(tokens[j])) ++j;
    if (j == tokens.size()) break;
    const Token& name = tokens[j];
    const std::u16string& written = name.kind == Kind::kIdent ? name.text : name.value;
    if ((name.kind == Kind::kIdent || name.kind == Kind::kQuoted) && written != Lower(written)) {
      std::string utf8 = ToUtf8(written);
      if (std::find(aliases.begin(), aliases.end(), utf8) == aliases.end()) aliases.push_back(std::move(utf8));
    }
  }
}

// SELECT SCOPE_IDENTITY() | @@IDENTITY [[AS] name]; `alias` gets the name.
bool IsIdentitySelect(const std::vector<Node>& tree, std::u16string& alias) {
  std::vector<const Node*> solid = Solid(tree);
  if (solid.size() < 2 || !IsWord(solid[0]->token, u"select")) return false;
  size_t i = 1;
  if (IsWord(solid[i]->token, u"scope_identity") && i + 1 < solid.size() && solid[i + 1]->group &&
      solid[i + 1]->kids.empty()) {
    i += 2;
  } else if (solid[i]->token.kind == Kind::kVariable && solid[i]->token.value == u"@@identity") {
    i += 1;
  } else {
    return false;
  }
  if (i < solid.size() && IsWord(solid[i]->token, u"as")) ++i;
  if (i == solid.size()) return true;
  if (i + 1 != solid.size() || solid[i]->token.kind != Kind::kIdent) return false;
  alias = solid[i]->token.text;
  return true;
}

// Translates `tsql`, or, with `shape`, the shape text `tsql` (see kNumberMark). Null when a shape
// cannot be translated as such (the caller translates the text itself).
std::optional<TranslatedBatch> Translate(const std::u16string& tsql, bool shape, SqlDialect dialect) {
  if (dialect == SqlDialect::kSqlServer) return Unchanged(tsql);
  std::vector<Token> tokens;
  if (!Tokenize(tsql, tokens, shape)) {
    if (shape) return std::nullopt;
    return Unchanged(tsql);
  }
  TranslatedBatch batch;
  bool after_insert = false;
  bool single_row_insert = false;  // the statement before is an INSERT ... VALUES of one row
  std::string inserted_table;      // its table
  for (Statement& statement : Split(tokens)) {
    bool blank = true;
    std::u16string head;
    for (const Token& t : statement.tokens) {
      if (!IsBlank(t)) {
        blank = false;
        head = t.kind == Kind::kIdent ? t.value : std::u16string();
        break;
      }
    }
    if (blank || IsDroppedSet(statement.tokens)) continue;
    if (dialect == SqlDialect::kPostgresql) CollectAliases(statement.tokens, batch.aliases);
    std::vector<Node> tree;
    size_t i = 0;
    if (!BuildTree(statement.tokens, i, tree, false)) {
      if (shape) return std::nullopt;
      return Unchanged(tsql);
    }
    // PostgreSQL: `INSERT ... VALUES (...)` followed by `SELECT SCOPE_IDENTITY() [AS name]` is one
    // statement, the insert RETURNING the identity: one round trip instead of two.
    std::u16string alias;
    if (dialect == SqlDialect::kPostgresql && single_row_insert && !inserted_table.empty() &&
        IsIdentitySelect(tree, alias)) {
      batch.statements.back().identity_of = inserted_table;
      batch.statements.back().identity_alias = ToUtf8(alias);
      single_row_insert = false;
      continue;
    }
    Emitter emitter(dialect, after_insert);
    std::u16string text = emitter.Emit(tree);
    if (shape && emitter.shape_unsafe) return std::nullopt;
    if (head == u"insert") after_insert = true;
    single_row_insert = head == u"insert" && IsSingleRowInsert(tree);
    if (single_row_insert) inserted_table = InsertedTable(tree);
    batch.statements.push_back({ToUtf8(text), head == u"insert", head == u"create"});
  }
  return batch;
}

// A translated shape: each statement as its pieces of fixed text with the literals between them.
struct ShapeStatement {
  std::vector<std::string> pieces;  // pieces.size() == literals.size() + 1
  std::vector<uint16_t> literals;   // indexes into the text's literals
  bool is_insert = false;
  bool is_create = false;
  std::string identity_of;
  std::string identity_alias;
};

struct Shape {
  std::vector<ShapeStatement> statements;
  std::vector<std::string> aliases;
  std::shared_ptr<const TranslatedBatch> batch;  // the whole translation, when the shape has no literals
};

// The UTF-8 form of a placeholder: a marker then kIndexBase + k, each three bytes.
bool PlaceholderAt(const std::string& s, size_t at, uint16_t& index) {
  // The markers FDD0 and FDD1 are EF B7 90 and EF B7 91 in UTF-8. The size check covers all six
  // bytes read below.
  if (at + 6 > s.size() || static_cast<unsigned char>(s[at]) != 0xEF || static_cast<unsigned char>(s[at + 1]) != 0xB7 ||
      (static_cast<unsigned char>(s[at + 2]) != 0x90 && static_cast<unsigned char>(s[at + 2]) != 0x91)) {
    return false;
  }
  // Rebuilds the code unit from its three bytes: EE 80 85 gives E005, which is index 5.
  char32_t cp = ((s[at + 3] & 0x0F) << 12) | ((s[at + 4] & 0x3F) << 6) | (s[at + 5] & 0x3F);
  if ((static_cast<unsigned char>(s[at + 3]) & 0xF0) != 0xE0 || cp < kIndexBase || cp >= kIndexBase + kMaxLiterals) {
    return false;
  }
  index = static_cast<uint16_t>(cp - kIndexBase);
  return true;
}

std::shared_ptr<const Shape> MakeShape(TranslatedBatch translated, bool has_literals) {
  auto shape = std::make_shared<Shape>();
  if (!has_literals) {
    shape->batch = std::make_shared<const TranslatedBatch>(std::move(translated));
    return shape;
  }
  shape->aliases = translated.aliases;
  for (const TranslatedStatement& statement : translated.statements) {
    ShapeStatement piece;
    piece.is_insert = statement.is_insert;
    piece.is_create = statement.is_create;
    piece.identity_of = statement.identity_of;
    piece.identity_alias = statement.identity_alias;
    const std::string& sql = statement.sql;
    size_t from = 0;
    for (size_t at = 0; at < sql.size();) {
      uint16_t index;
      if (PlaceholderAt(sql, at, index)) {
        piece.pieces.push_back(sql.substr(from, at - from));
        piece.literals.push_back(index);
        at += 6;
        from = at;
      } else {
        ++at;
      }
    }
    piece.pieces.push_back(sql.substr(from));
    shape->statements.push_back(std::move(piece));
  }
  return shape;
}

}  // namespace

TranslatedBatch TranslateTsql(const std::u16string& tsql, SqlDialect dialect) {
  return *Translate(tsql, false, dialect);
}

namespace {

// The translation of `tsql` by its shape (see TranslateTsqlCached).
std::shared_ptr<const TranslatedBatch> TranslateByShape(const std::u16string& tsql, SqlDialect dialect) {
  // Keyed by the text's shape: the text with each string and number literal replaced by a
  // placeholder. Literals are copied through as they are written, so one translation serves every
  // text of the same shape (the same statement with other values written in); the few shapes whose
  // translation reads a literal are not kept. Bounded by entries and by the text held; when full it
  // starts afresh.
  constexpr size_t kMaxEntries = 2048;
  constexpr size_t kMaxUnits = size_t{2} << 20;
  thread_local std::array<std::unordered_map<std::u16string, std::shared_ptr<const Shape>>, kSqlDialectCount> caches;
  thread_local std::array<size_t, kSqlDialectCount> all_units{};
  auto& cache = caches[static_cast<size_t>(dialect)];
  size_t& units = all_units[static_cast<size_t>(dialect)];
  thread_local std::u16string key;
  thread_local std::vector<std::u16string_view> literals;

  const std::u16string_view text(tsql);
  if (text.size() > kMaxUnits / 8) return std::make_shared<const TranslatedBatch>(TranslateTsql(tsql, dialect));
  key.clear();
  literals.clear();
  bool readable = true;
  for (size_t i = 0; i < text.size();) {
    if (IsMark(text[i])) {
      readable = false;  // a marker of its own: never read as a shape
      break;
    }
    size_t start = i;
    Kind kind;
    bool crlf;
    if (!LexToken(text, i, kind, crlf, false)) {
      readable = false;
      break;
    }
    if (kind == Kind::kString || kind == Kind::kNumber) {
      if (literals.size() >= kMaxLiterals) {
        readable = false;
        break;
      }
      std::u16string_view literal = text.substr(start, i - start);
      if (kind == Kind::kString && literal[0] != u'\'') literal.remove_prefix(1);  // N'...'
      key += kind == Kind::kString ? kStringMark : kNumberMark;
      key += static_cast<char16_t>(kIndexBase + literals.size());
      literals.push_back(literal);
    } else {
      for (size_t k = start; k < i; ++k) {
        if (IsMark(text[k])) readable = false;
      }
      key.append(text.substr(start, i - start));
    }
  }
  if (!readable) return std::make_shared<const TranslatedBatch>(TranslateTsql(tsql, dialect));

  std::shared_ptr<const Shape> shape;
  auto it = cache.find(key);
  if (it != cache.end()) {
    shape = it->second;
  } else {
    std::optional<TranslatedBatch> translated = Translate(key, true, dialect);
    if (!translated || !translated->translated) return std::make_shared<const TranslatedBatch>(TranslateTsql(tsql, dialect));
    shape = MakeShape(std::move(*translated), !literals.empty());
    if (cache.size() >= kMaxEntries || units + key.size() > kMaxUnits) {
      cache.clear();
      units = 0;
    }
    cache.emplace(key, shape);
    units += key.size();
  }
  if (shape->batch) return shape->batch;  // no literals: the translation itself

  auto batch = std::make_shared<TranslatedBatch>();
  batch->aliases = shape->aliases;
  batch->statements.reserve(shape->statements.size());
  std::vector<std::string> utf8(literals.size());
  std::vector<bool> converted(literals.size(), false);
  for (const ShapeStatement& piece : shape->statements) {
    TranslatedStatement& statement = batch->statements.emplace_back();
    statement.is_insert = piece.is_insert;
    statement.is_create = piece.is_create;
    statement.identity_of = piece.identity_of;
    statement.identity_alias = piece.identity_alias;
    size_t size = 0;
    for (const std::string& p : piece.pieces) size += p.size();
    for (uint16_t index : piece.literals) {
      if (!converted[index]) {
        utf8[index] = ToUtf8(literals[index]);
        converted[index] = true;
      }
      size += utf8[index].size();
    }
    statement.sql.reserve(size);
    for (size_t k = 0; k < piece.literals.size(); ++k) {
      statement.sql += piece.pieces[k];
      statement.sql += utf8[piece.literals[k]];
    }
    statement.sql += piece.pieces.back();
  }
  return batch;
}

}  // namespace

std::shared_ptr<const TranslatedBatch> TranslateTsqlCached(const std::u16string& tsql, bool* repeated,
                                                           SqlDialect dialect) {
  // The texts seen last, exactly, in front of the cache by shape: a text that repeats (a lookup of
  // a setting) is served without reading it again. Bounded by entries and text; cleared when full.
  constexpr size_t kMaxRecent = 512;
  constexpr size_t kMaxRecentUnits = size_t{256} << 10;
  thread_local std::array<std::unordered_map<std::u16string, std::shared_ptr<const TranslatedBatch>>, kSqlDialectCount>
      all_recent;
  thread_local std::array<size_t, kSqlDialectCount> all_recent_units{};
  auto& recent = all_recent[static_cast<size_t>(dialect)];
  size_t& recent_units = all_recent_units[static_cast<size_t>(dialect)];
  auto it = recent.find(tsql);
  if (repeated) *repeated = it != recent.end();
  if (it != recent.end()) return it->second;
  std::shared_ptr<const TranslatedBatch> batch = TranslateByShape(tsql, dialect);
  if (tsql.size() <= kMaxRecentUnits / 8) {
    if (recent.size() >= kMaxRecent || recent_units + tsql.size() > kMaxRecentUnits) {
      recent.clear();
      recent_units = 0;
    }
    recent.emplace(tsql, batch);
    recent_units += tsql.size();
  }
  return batch;
}

}  // namespace tarnbeck::data
