// The check that every content id the game's code names is in the archive:
// the string literals of the sources (and of the pages, whose texts and
// names are quoted and whose comments are the code's) that are content ids (a content type
// prefix, '_', then capitals, digits and '_') must stand in a manifest, and
// the text ids ("T_...") in a language table. Ids the code builds at run
// time are checked as far as they can be: a literal ending in '_' must begin
// some id, a printf pattern ("BFM_COLOR%02d") must match one. What is
// neither, the allow file names with a reason ({A,B} in a name stands for
// each choice):
//   <id>        <reason>          the id needs no item (made by the code, optional ...)
//   <stem>*     <reason>          every id beginning with the stem
//   alias <from> <to> <reason>    an id <from>X is also found as <to>X
// Blank lines and lines starting with '#' are skipped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct IdcheckOptions {
  std::vector<std::string> manifests;   // content/manifests/*.txt
  std::vector<std::string> languages;   // content/text/*.lang
  std::string              allow;       // the allow file; none: empty
  std::vector<std::string> sources;     // files, or folders searched for .cpp, .h and pages (.pag)
};

struct IdcheckFinding {
  std::string file;
  int         line = 0;
  std::string id;       // as written in the code
  std::string why;      // "is in no manifest", ...
};

// One string literal of a source: its text (escapes of quotes and
// backslashes resolved) and the line it starts on. Comments, character
// literals and raw strings are understood.
struct IdcheckLiteral {
  int         line;
  std::string text;
};
std::vector<IdcheckLiteral> IDCHECK_Literals(std::string_view source);

// Runs the check: false when a file cannot be read or the allow file has a
// bad line (error says which); otherwise true, with the ids not found in
// missing, and allow lines no longer needed in stale (for a warning).
bool IDCHECK_Run(const IdcheckOptions& options, std::vector<IdcheckFinding>* missing,
                 std::vector<std::string>* stale, std::string* error);
