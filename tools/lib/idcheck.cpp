// Content ids named in the code against the manifests and language tables.
#include "tools/lib/idcheck.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "shell/lmo.h"
#include "tools/lib/lmo_write.h"
#include "tools/lib/manifest.h"

namespace fs = std::filesystem;

namespace {

bool IsIdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
// Small letters count so that a word is taken whole: T_Foo is read as T_Foo, not cut down to T_F.
bool IsWordChar(char c) { return IsIdChar(c) || (c >= 'a' && c <= 'z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool ReadText(const std::string& path, std::string* text) {
  std::vector<uint8_t> bytes;
  if (!LMOW_ReadFile(path, &bytes)) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

/*---- what a literal asks for ----*/

// One piece of an id pattern: a character, or a printf conversion.
struct Piece {
  // Number takes decimal digits only, Word takes one or more characters, AnyChar takes exactly
  // one.
  enum Kind { Char, Number, Word, AnyChar } kind;
  char c = 0;
  int width = 0;   // a number's least digit count
};

enum class Ask { None, Id, Stem, Pattern };

struct Asked {
  Ask kind = Ask::None;
  bool text = false;            // a language id (T_...), else an archive id
  std::vector<Piece> pattern;   // Ask::Pattern
};

// "T_" for the texts, else one of the archive's type prefixes and '_'.
size_t PrefixLength(const std::string& s, bool* text) {
  if (s.size() >= 2 && s[0] == 'T' && s[1] == '_') return *text = true, 2;
  *text = false;
  if (s.size() < 4 || s[3] != '_') return 0;
  for (const char* prefix : LMO_ITEM_PREFIXES)
    if (s.compare(0, 3, prefix) == 0) return 4;
  return 0;
}

// Walks the literal behind its prefix. The pattern is filled for plain ids and stems too, so
// Matches can run on any result that is not None. "BFM_COLOR%02d" gives nine Char pieces and a
// Number of width 2.
Asked Classify(const std::string& s) {
  Asked a;
  const size_t start = PrefixLength(s, &a.text);
  if (start == 0 || start == s.size()) return a;   // no id, or the bare prefix of every id
  bool conversions = false;
  for (size_t i = 0; i < start; i++) a.pattern.push_back(Piece{Piece::Char, s[i]});
  for (size_t i = start; i < s.size(); i++) {
    const char c = s[i];
    if (IsIdChar(c)) {
      a.pattern.push_back(Piece{Piece::Char, c});
      continue;
    }
    if (c != '%') return Asked{};   // a message or a name with small letters: no id
    // Flags are skipped and the digits behind them give the width: %02d passes the 0, reads 2 and
    // stops at d. Length modifiers as in %ld, precisions and %% lead to a refusal, so such
    // literals go unchecked.
    size_t j = i + 1;
    while (j < s.size() && (s[j] == '0' || s[j] == '-')) j++;
    int width = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') width = width * 10 + (s[j++] - '0');
    if (j >= s.size()) return Asked{};
    if (s[j] == 'd' || s[j] == 'u' || s[j] == 'i') a.pattern.push_back(Piece{Piece::Number, 0, width});
    else if (s[j] == 's') a.pattern.push_back(Piece{Piece::Word});
    else if (s[j] == 'c') a.pattern.push_back(Piece{Piece::AnyChar});
    else return Asked{};
    conversions = true;
    i = j;
  }
  // Conversions win over a trailing '_': "BFM_%d_" is a pattern that must match to the id's end,
  // not a stem.
  a.kind = conversions ? Ask::Pattern : s.back() == '_' ? Ask::Stem : Ask::Id;
  return a;
}

// Fits the pieces from at on to the characters of id from pos on; both must run out together.
// Number and Word can take several lengths, so they recurse with each until the rest fits.
bool Matches(const std::vector<Piece>& p, size_t at, const std::string& id, size_t pos) {
  if (at == p.size()) return pos == id.size();
  const Piece& piece = p[at];
  switch (piece.kind) {
    case Piece::Char:
      return pos < id.size() && id[pos] == piece.c && Matches(p, at + 1, id, pos + 1);
    case Piece::AnyChar:
      return pos < id.size() && Matches(p, at + 1, id, pos + 1);
    case Piece::Number: {
      size_t end = pos;
      while (end < id.size() && id[end] >= '0' && id[end] <= '9') end++;
      // The longest run goes first, then shorter ones, to give back digits that later pieces need.
      // The width is a minimum: with width 2, COLOR07 and COLOR123 fit COLOR%02d and COLOR7 does
      // not. Width 0 still needs one digit.
      for (size_t n = end; n > pos; n--)
        if ((int)(n - pos) >= std::max(piece.width, 1) && Matches(p, at + 1, id, n)) return true;
      return false;
    }
    case Piece::Word:
      // Begins one past pos, since an empty %s is not accepted.
      for (size_t n = pos + 1; n <= id.size(); n++)
        if (Matches(p, at + 1, id, n)) return true;
      return false;
  }
  return false;
}

/*---- the allow file ----*/

struct AllowLine {
  AllowLine(int l, std::string n) : line(l), name(std::move(n)) {}
  int         line;
  std::string name;     // an id, or a stem when star
  bool        star = false;
  bool        alias = false;
  std::string to;       // an alias's other prefix
  // Set while the sources are checked; a line still unused at the end is reported as stale.
  bool        used = false;
};

// "A{B,C}D{E,F}" as ABDE ABDF ACDE ACDF; false for an unclosed brace.
bool Expand(const std::string& name, std::vector<std::string>* out) {
  // Resolves the first brace pair and recurses for the rest: A{B,C}D{E,F} first becomes ABD{E,F}
  // and ACD{E,F}. Pairs do not nest, as the first '}' closes the first '{'. An empty choice
  // counts, so A{,B} gives A and AB. On false, out may already hold some names.
  const size_t open = name.find('{');
  if (open == std::string::npos) {
    if (name.find('}') != std::string::npos) return false;
    out->push_back(name);
    return true;
  }
  const size_t close = name.find('}', open);
  if (close == std::string::npos) return false;
  const std::string head = name.substr(0, open), tail = name.substr(close + 1);
  std::string choices = name.substr(open + 1, close - open - 1);
  size_t at = 0;
  while (true) {
    const size_t comma = choices.find(',', at);
    if (!Expand(head + choices.substr(at, comma == std::string::npos ? std::string::npos : comma - at) + tail, out))
      return false;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

bool ReadAllow(const std::string& path, std::vector<AllowLine>* out, std::string* error) {
  if (path.empty()) return true;
  std::string text;
  if (!ReadText(path, &text)) return *error = path + ": cannot be read", false;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    number++;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) i++;
    if (i == line.size() || line[i] == '#') continue;
    std::vector<std::string> words;
    while (i < line.size() && words.size() < 3) {
      size_t j = i;
      while (j < line.size() && !IsBlank(line[j])) j++;
      words.push_back(line.substr(i, j - i));
      while (j < line.size() && IsBlank(line[j])) j++;
      i = j;
    }
    // Trailing blanks are gone, so i short of the end means text after the third word. An alias
    // needs that text as its reason; on other lines the second word already begins it.
    const bool reason = i < line.size() || (words.size() >= 2 && words[0] != "alias");
    auto fail = [&](const std::string& why) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    if (words[0] == "alias") {
      if (words.size() < 3 || !reason) return fail("an alias is \"alias <prefix> <prefix> <reason>\"");
      AllowLine a{number, words[1]};
      a.alias = true;
      a.to = words[2];
      out->push_back(a);
      continue;
    }
    if (words.size() < 2) return fail(words[0] + " has no reason");
    std::vector<std::string> names;
    if (!Expand(words[0], &names)) return fail(words[0] + " has a brace that is not closed");
    for (const std::string& name : names) {
      // Each expanded name becomes an entry of its own with the same line number, so one brace
      // choice can turn stale while its neighbours stay in use.
      AllowLine a{number, name};
      a.star = !a.name.empty() && a.name.back() == '*';
      if (a.star) a.name.pop_back();
      bool text = false;
      // A starred name needs just a known prefix and id characters, so T_* passes although
      // Classify refuses the bare prefix. Other names go through Classify, which also admits a
      // stem or a printf pattern as the code writes it.
      const bool id = a.star ? PrefixLength(a.name, &text) > 0 && std::all_of(a.name.begin(), a.name.end(), IsIdChar)
                             : Classify(a.name).kind != Ask::None;
      if (!id) return fail(name + " is no content id");
      out->push_back(a);
    }
  }
  return true;
}

/*---- the sources ----*/

bool SourceFiles(const std::vector<std::string>& sources, std::vector<std::string>* files, std::string* error) {
  for (const std::string& s : sources) {
    std::error_code ec;
    if (fs::is_directory(s, ec)) {
      std::vector<std::string> found;
      // The error_code forms report instead of throwing. increment writes ec afresh, so an error
      // left by is_regular_file does not end the walk, while a failed step does and is seen after
      // the loop.
      for (auto it = fs::recursive_directory_iterator(s, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file(ec) && (ext == ".cpp" || ext == ".h" || ext == ".pag"))
          found.push_back(it->path().string());
      }
      if (ec) return *error = s + ": cannot be searched", false;
      // Directory order is unspecified; sorting keeps the findings in the same order from run to
      // run.
      std::sort(found.begin(), found.end());
      files->insert(files->end(), found.begin(), found.end());
    } else if (fs::is_regular_file(s, ec)) {
      files->push_back(s);
    } else {
      return *error = s + ": no such file or folder", false;
    }
  }
  return true;
}

// The ids of a language table: the first word of each line that is one.
// A table saved as UTF-16 (with its mark) is read by its low bytes.
void LanguageIds(std::string text, std::set<std::string>* ids) {
  if (text.size() >= 2 && (uint8_t)text[0] == 0xFF && (uint8_t)text[1] == 0xFE) {
    std::string narrow;
    // After the mark FF FE the low byte comes first. A character with a high byte becomes '?',
    // which is no word character and so ends an id. An odd last byte is dropped.
    for (size_t i = 2; i + 1 < text.size(); i += 2) narrow += text[i + 1] ? '?' : text[i];
    text = narrow;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    size_t i = pos;
    while (i < end && IsBlank(text[i])) i++;
    size_t j = i;
    while (j < end && IsWordChar(text[j])) j++;
    if (j - i > 2 && text.compare(i, 2, "T_") == 0) ids->insert(text.substr(i, j - i));
    pos = end + 1;
  }
}

}  // namespace

// Each branch consumes a whole token, so quotes in comments and comment marks in strings are not
// taken for real ones. Raw strings are tested before plain quotes, since their bodies have no
// escapes and may hold quotes. Adjacent literals are returned separately, not joined.
std::vector<IdcheckLiteral> IDCHECK_Literals(std::string_view s) {
  std::vector<IdcheckLiteral> out;
  int line = 1;
  size_t i = 0;
  auto identifierBefore = [&](size_t at) { return at > 0 && IsWordChar(s[at - 1]); };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      line++, i++;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') i++;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i += 2;
      while (i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/')) line += s[i++] == '\n';
      i += 2;
    } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
               (!identifierBefore(i) || (i > 0 && (s[i - 1] == 'u' || s[i - 1] == 'U' || s[i - 1] == 'L' ||
                                                   s[i - 1] == '8')))) {
      // R"delim( ... )delim"
      const size_t open = s.find('(', i + 2);
      if (open == std::string_view::npos) break;
      // The closing mark carries the delimiter: R"x(AB)x" ends at )x" and gives AB.
      const std::string close = ")" + std::string(s.substr(i + 2, open - i - 2)) + "\"";
      const size_t end = s.find(close, open + 1);
      const size_t stop = end == std::string_view::npos ? s.size() : end;
      out.push_back(IdcheckLiteral{line, std::string(s.substr(open + 1, stop - open - 1))});
      for (size_t k = i; k < stop; k++) line += s[k] == '\n';
      i = end == std::string_view::npos ? s.size() : end + close.size();
    } else if (c == '"') {
      const int start = line;
      std::string text;
      i++;
      while (i < s.size() && s[i] != '"' && s[i] != '\n') {
        // The pair is consumed together, so an escaped quote does not end the literal. A backslash
        // before a newline joins the lines. The backslash left by other escapes makes Classify
        // refuse the text.
        if (s[i] == '\\' && i + 1 < s.size()) {
          const char e = s[i + 1];
          if (e == '\n') line++;
          else text += (e == '"' || e == '\\' || e == '\'') ? e : '\\';   // other escapes: no id
          i += 2;
        } else {
          text += s[i++];
        }
      }
      i++;
      out.push_back(IdcheckLiteral{start, text});
    } else if (c == '\'') {
      // A digit separator (1'000) stands between digits; a character literal
      // runs to its closing quote.
      if (i > 0 && std::isxdigit((unsigned char)s[i - 1]) && i + 1 < s.size() &&
          std::isxdigit((unsigned char)s[i + 1]) && identifierBefore(i)) {
        i++;
        continue;
      }
      // A backslash takes the next character with it, so '\'' does not end at its middle quote.
      // Passing '"' whole keeps it from opening a string.
      i++;
      while (i < s.size() && s[i] != '\'' && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
      i++;
    } else {
      i++;
    }
  }
  return out;
}

bool IDCHECK_Run(const IdcheckOptions& options, std::vector<IdcheckFinding>* missing,
                 std::vector<std::string>* stale, std::string* error) {
  // Cleared first, so an earlier run's results do not mix in. On false, missing may already hold
  // findings from the files read before the failure.
  missing->clear();
  stale->clear();
  std::set<std::string> archive, texts;
  for (const std::string& path : options.manifests) {
    std::string text, why;
    std::vector<ManifestLine> lines;
    if (!ReadText(path, &text)) return *error = path + ": cannot be read", false;
    if (!MANIFEST_Parse(text, &lines, &why)) return *error = path + ": " + why, false;
    for (const ManifestLine& l : lines) archive.insert(l.cid);
  }
  for (const std::string& path : options.languages) {
    std::string text;
    if (!ReadText(path, &text)) return *error = path + ": cannot be read", false;
    LanguageIds(text, &texts);
  }
  std::vector<AllowLine> allow;
  if (!ReadAllow(options.allow, &allow, error)) return false;
  std::vector<std::string> files;
  if (!SourceFiles(options.sources, &files, error)) return false;

  // Every name an id may be found under: itself and its aliases.
  auto names = [&](const std::string& id) {
    // Aliases apply to the id as written, not to each other's results. With AAA_ aliased to BBB_,
    // AAA_X is looked up as AAA_X and BBB_X.
    std::vector<std::string> all = {id};
    for (AllowLine& a : allow)
      if (a.alias && id.compare(0, a.name.size(), a.name) == 0) all.push_back(a.to + id.substr(a.name.size()));
    return all;
  };
  auto found = [&](const std::string& name, bool text) { return (text ? texts : archive).count(name) > 0; };
  auto allowed = [&](const std::string& id) {
    // Stops at the first line that fits and marks just that one, so a later line covering the same
    // ids can be reported as unneeded.
    for (AllowLine& a : allow)
      if (!a.alias && (a.star ? id.compare(0, a.name.size(), a.name) == 0 : id == a.name)) return a.used = true;
    return false;
  };
  auto anyMatch = [&](const Asked& asked, const std::string& stem) {
    for (const std::string& id : asked.text ? texts : archive) {
      if (asked.kind == Ask::Stem ? id.compare(0, stem.size(), stem) == 0 : Matches(asked.pattern, 0, id, 0))
        return true;
    }
    return false;
  };

  for (const std::string& file : files) {
    std::string source;
    if (!ReadText(file, &source)) return *error = file + ": cannot be read", false;
    for (const IdcheckLiteral& lit : IDCHECK_Literals(source)) {
      const Asked asked = Classify(lit.text);
      if (asked.kind == Ask::None) continue;
      bool ok = false;
      const char* why = "";
      if (asked.kind == Ask::Id) {
        // Does not stop at a hit, so an alias is marked even when the id is also found under its
        // own name. The literal's own flag picks the set for the alias names too.
        for (const std::string& name : names(lit.text)) {
          if (found(name, asked.text)) {
            ok = true;
            // An alias in use stays; the id itself needs no allow line.
            for (AllowLine& a : allow)
              if (a.alias && name != lit.text && lit.text.compare(0, a.name.size(), a.name) == 0) a.used = true;
          }
        }
        why = asked.text ? "is in no language table" : "is in no manifest";
      } else {
        // Aliases are tried only after the literal itself fails, so one that is not needed here
        // stays unmarked.
        ok = anyMatch(asked, lit.text);
        if (!ok)
          for (AllowLine& a : allow)
            if (a.alias && lit.text.compare(0, a.name.size(), a.name) == 0) {
              // The new prefix may belong to the other set or be no prefix at all, so the
              // rewritten literal is classified again.
              Asked other = Classify(a.to + lit.text.substr(a.name.size()));
              if (other.kind != Ask::None && anyMatch(other, a.to + lit.text.substr(a.name.size())))
                ok = a.used = true;
            }
        why = asked.kind == Ask::Stem ? "begins no content id" : "matches no content id";
      }
      // allowed marks a line as used, so it must run only for literals not found. It gets the
      // literal as written: a pattern needs a line with the same % text or a starred stem.
      if (!ok && !allowed(lit.text)) missing->push_back(IdcheckFinding{file, lit.line, lit.text, why});
    }
  }
  // Must come after all sources, when the used marks are complete. An exact name that now exists
  // gets its own message; starred lines and aliases are judged by their marks alone.
  for (const AllowLine& a : allow) {
    bool text = false;
    PrefixLength(a.name, &text);
    if (!a.alias && !a.star && found(a.name, text))
      stale->push_back(options.allow + ":" + std::to_string(a.line) + ": " + a.name + " is there now");
    else if (!a.used)
      stale->push_back(options.allow + ":" + std::to_string(a.line) + ": " + (a.alias ? "alias " : "") + a.name +
                       (a.star ? "*" : "") + " is not needed by the code");
  }
  return true;
}
