/*
 * Cuts PostgreSQL scripts into statements and reads from the text of the CREATE statements which
 * objects a database built from them holds; no server is asked. PostgresObjects drives the whole
 * path: it picks the embedded files without the demo, splits each one, strips what stands before
 * the first keyword and matches the rest against two patterns. A table's body is then taken apart
 * once more for its columns. The scanners keep their state in local positions and depths, and the
 * only thing kept between calls is the finished object list.
 */
#include "data/server_schema.h"

#include <cctype>
#include <regex>

namespace tarnbeck::data {

namespace {

// The cast matters: a byte of a UTF-8 character can be negative as a plain char, and the cctype
// functions are undefined for such values.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The end of the $tag$ that opens at `at`, or npos when `at` opens no dollar quote ($1 is a
// parameter, not a tag).
size_t DollarTagEnd(std::string_view s, size_t at) {
  // For "$body$" at 0 the scan stops on the second '$' at 5 and returns 6; for "$$" it stops at
  // once and returns 2, an empty tag.
  size_t i = at + 1;
  if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) return std::string_view::npos;
  while (i < s.size() && IsIdentifierChar(s[i])) ++i;
  return i < s.size() && s[i] == '$' ? i + 1 : std::string_view::npos;
}

// Whether `piece` holds anything but comments and white space.
bool HasStatement(std::string_view piece) {
  size_t i = 0;
  while (i < piece.size()) {
    if (std::isspace(static_cast<unsigned char>(piece[i]))) {
      ++i;
    } else if (piece.substr(i, 2) == "--") {
      // The scan lands on the line break itself, which the next turn passes as white space. A
      // comment without one runs to the end of the piece, so nothing else can follow.
      i = piece.find('\n', i);
      if (i == std::string_view::npos) return false;
    } else if (piece.substr(i, 2) == "/*") {
      i = piece.find("*/", i);
      if (i == std::string_view::npos) return false;
      i += 2;
    } else {
      return true;
    }
  }
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The statement without its leading comments and white space.
std::string_view Body(std::string_view statement) {
  size_t i = 0;
  while (i < statement.size()) {
    if (std::isspace(static_cast<unsigned char>(statement[i]))) {
      ++i;
    } else if (statement.substr(i, 2) == "--") {
      i = statement.find('\n', i);
      if (i == std::string_view::npos) return {};
    } else {
      break;
    }
  }
  return statement.substr(i);
}

// The column names of a CREATE TABLE's body "(a int, b text, PRIMARY KEY (a))": the first word of
// each top-level element that is not a table constraint.
std::vector<std::string> ColumnsOf(std::string_view body) {
  std::vector<std::string> columns;
  const size_t open = body.find('(');
  if (open == std::string_view::npos) return columns;
  // Only commas at depth 0 part two elements. In "(a int, b numeric(10, 2), PRIMARY KEY (a))" the
  // comma after 10 is met at depth 1 and stays in its element, so the columns are a and b.
  int depth = 0;
  std::string element;
  auto finish = [&columns](std::string text) {
    // Line comments inside the list go first.
    std::string clean;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "--") == 0) {
        i = text.find('\n', i);
        if (i == std::string::npos) break;
      }
      clean += text[i];
    }
    static const std::regex first(R"(^\s*([A-Za-z_][A-Za-z0-9_]*))");
    std::smatch m;
    if (!std::regex_search(clean, m, first)) return;
    const std::string word = Lower(m[1]);
    if (word == "primary" || word == "constraint" || word == "foreign" || word == "unique" || word == "check") return;
    columns.push_back(word);
  };
  for (size_t i = open + 1; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '(') ++depth;
    if (c == ')') {
      // The parenthesis that closes the list is the one met at depth 0; whatever follows it
      // belongs to the table, not to a column.
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) {
      finish(std::move(element));
      // A moved-from string has an unspecified value, so it is emptied before the next element is
      // gathered.
      element.clear();
      continue;
    }
    element += c;
  }
  // The last element has no comma after it and is still waiting here.
  finish(std::move(element));
  return columns;
}

std::vector<ServerObject> ObjectsOf(const std::vector<EmbeddedSqlFile>& scripts) {
  static const std::regex create(
      R"(^CREATE\s+(?:OR\s+REPLACE\s+)?(UNIQUE\s+)?(TABLE|VIEW|FUNCTION|DOMAIN|COLLATION|INDEX)\s+(?:IF\s+NOT\s+EXISTS\s+)?([A-Za-z_][A-Za-z0-9_]*)(?:\s+ON\s+([A-Za-z_][A-Za-z0-9_]*))?)",
      std::regex::icase);
  // The two lookaheads both start right after the opening parenthesis, so LEFTARG and RIGHTARG may
  // come in either order, and [^)]* keeps the search before the first closing one. An operand type
  // may hold spaces inside but ends on a letter, digit or underscore, so no trailing blank is
  // captured.
  static const std::regex create_operator(
      R"(^CREATE\s+OPERATOR\s+([^\s(]+)\s*\((?=[^)]*LEFTARG\s*=\s*([A-Za-z_][A-Za-z0-9_ ]*[A-Za-z0-9_]))(?=[^)]*RIGHTARG\s*=\s*([A-Za-z_][A-Za-z0-9_ ]*[A-Za-z0-9_])))",
      std::regex::icase);
  std::vector<ServerObject> objects;
  for (const EmbeddedSqlFile& file : scripts) {
    for (const std::string& statement : SplitPostgresScript(file.text)) {
      // A named string, since the matches in m are iterators into it and must not outlive it.
      const std::string body(Body(statement));
      std::smatch m;
      if (std::regex_search(body, m, create_operator)) {
        // Built by appends: g++ 12 at -O3 misreads literal + temporary.
        std::string operands(1, '(');
        operands += Lower(m[2]);
        operands += ", ";
        operands += Lower(m[3]);
        operands += ')';
        objects.push_back({ServerObjectKind::kOperator, m[1], std::move(operands)});
        continue;
      }
      if (!std::regex_search(body, m, create)) continue;
      const std::string what = Lower(m[2]);
      const std::string name = Lower(m[3]);
      if (what == "table") {
        objects.push_back({ServerObjectKind::kTable, name, {}});
        for (std::string& column : ColumnsOf(body)) objects.push_back({ServerObjectKind::kColumn, column, name});
      } else if (what == "index") {
        objects.push_back({ServerObjectKind::kIndex, name, Lower(m[4])});
      } else if (what == "view") {
        objects.push_back({ServerObjectKind::kView, name, {}});
      } else if (what == "function") {
        objects.push_back({ServerObjectKind::kFunction, name, {}});
      } else if (what == "domain") {
        objects.push_back({ServerObjectKind::kDomain, name, {}});
      } else {
        // The pattern admits six words and five are handled above, so only COLLATION is left.
        objects.push_back({ServerObjectKind::kCollation, name, {}});
      }
    }
  }
  return objects;
}

}  // namespace

std::vector<std::string> SplitPostgresScript(std::string_view s) {
  std::vector<std::string> statements;
  size_t start = 0;
  size_t i = 0;
  // Ends the current piece at `end` and starts the next one past the semicolon there. "a; ; b" is
  // cut at 1, 3 and 6: "a" and " b" are kept, the blank between them is dropped.
  auto cut = [&](size_t end) {
    std::string_view piece = s.substr(start, end - start);
    if (HasStatement(piece)) statements.emplace_back(piece);
    start = end + 1;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      // A doubled quote is one quote inside: the scan goes on past it.
      size_t close = s.find(c, i + 1);
      while (close != std::string_view::npos && close + 1 < s.size() && s[close + 1] == c) close = s.find(c, close + 2);
      // An unclosed quote takes the rest of the script, which then stays one piece.
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else if (s.substr(i, 2) == "--") {
      i = s.find('\n', i);
      if (i == std::string_view::npos) i = s.size();
    } else if (s.substr(i, 2) == "/*") {
      int depth = 0;
      while (i < s.size()) {
        if (s.substr(i, 2) == "/*") {
          ++depth;
          i += 2;
        } else if (s.substr(i, 2) == "*/") {
          i += 2;
          if (--depth == 0) break;
        } else {
          ++i;
        }
      }
    } else if (c == '$' && (i == 0 || !IsIdentifierChar(s[i - 1]))) {
      const size_t tag_end = DollarTagEnd(s, i);
      if (tag_end == std::string_view::npos) {
        ++i;
        continue;
      }
      const std::string_view tag = s.substr(i, tag_end - i);
      // The search is for the whole tag, so semicolons, quotes and differently tagged quotes
      // within a function body do not end it.
      const size_t close = s.find(tag, tag_end);
      i = close == std::string_view::npos ? s.size() : close + tag.size();
    } else if (c == ';') {
      cut(i);
      ++i;
    } else {
      ++i;
    }
  }
  if (start < s.size()) cut(s.size());
  return statements;
}

std::vector<EmbeddedSqlFile> PostgresScripts(bool demo) {
  std::vector<EmbeddedSqlFile> scripts;
  std::vector<std::string_view> names = {"postgresql/schema.sql", "postgresql/procedures.sql", "postgresql/site.sql"};
  if (demo) names.push_back("postgresql/demo.sql");
  // The outer loop runs over the names, so the result follows their order whatever the order of
  // the embedded files.
  for (std::string_view name : names) {
    for (const EmbeddedSqlFile& file : EmbeddedSqlFiles()) {
      if (file.name == name) scripts.push_back(file);
    }
  }
  return scripts;
}

const std::vector<ServerObject>& PostgresObjects() {
  // Built once, on the first call, and never destroyed, so the returned reference stays good until
  // the process ends.
  static const std::vector<ServerObject>* objects = new std::vector<ServerObject>(ObjectsOf(PostgresScripts(false)));
  return *objects;
}

std::string_view ServerObjectKindName(ServerObjectKind kind) {
  switch (kind) {
    case ServerObjectKind::kTable:
      return "table";
    case ServerObjectKind::kColumn:
      return "column";
    case ServerObjectKind::kIndex:
      return "index";
    case ServerObjectKind::kView:
      return "view";
    case ServerObjectKind::kFunction:
      return "function";
    case ServerObjectKind::kDomain:
      return "domain";
    case ServerObjectKind::kCollation:
      return "collation";
    case ServerObjectKind::kOperator:
      return "operator";
  }
  // Reached only by a value that is none of the enumerators.
  return "object";
}

}  // namespace tarnbeck::data
