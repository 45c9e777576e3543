// Material texts: the checked reader of source texts and the canonical writer.
#include "tools/lib/mtl_write.h"

#include <cctype>
#include <charconv>
#include <set>
#include <vector>

namespace {

// MTLW_Parse compares order words against this list letter for letter, so "bg0" is refused
// although a key may be written in any case.
const char* const ORDERS[] = {"BG0", "BG1", "OPAQUE", "BLACKHOLE", "BALLS", "FX", "DECAL", "ALPHA", "SCREEN"};

// The game reads a blend word by its seventh and eighth letters.
bool KnownBlend(const std::string& word) {
  // These two are matched whole because their letters, OP and NO, are not among the pairs below.
  if (word == "BLEND_OPAQUE" || word == "BLEND_NONE") return true;
  // The pair sits at indexes 6 and 7, so a shorter word has none. BLEND_FADE gives "FA", and
  // whatever follows the pair is not checked.
  if (word.size() < 8) return false;
  const std::string pair = word.substr(6, 2);
  for (const char* known : {"BA", "FA", "AD", "AL", "IN", "SU"})
    if (pair == known) return true;
  return false;
}

// Looks only at the letters that decide: a leading C, or a leading Q with N or R at index 6.
// QUAD_PRCT passes by its R, QUAD_PNCT by its N.
bool KnownKind(const std::string& word) {
  if (word.empty()) return false;
  if (word[0] == 'C') return true;
  return word[0] == 'Q' && word.size() >= 7 && (word[6] == 'N' || word[6] == 'R');
}

// Brackets, commas and blanks all just separate, so "#TEX0(a)" and "#TEX0 a" give the same two
// tokens. No token is ever empty, which lets MTLW_Parse read token[0] without a test.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(' || c == ')' || c == ','; };
  while (i < text.size()) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') i++;
      continue;
    }
    if (separator(text[i])) {
      i++;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && !separator(text[i]) && text.compare(i, 2, "//") != 0) i++;
    out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, which a plain char above 127 may be;
  // hence the cast.
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

}  // namespace

// Leaves out every setting that is still at its default, in a fixed key order, so equal materials
// give equal texts. Nothing is checked here; values are written as they stand.
std::string MTLW_Build(const MtlwMaterial& m) {
  std::string out = "#MRM(" + m.mrm + ")\n";
  if (!m.order.empty()) out += "#ORDER(" + m.order + ")\n";
  if (!m.texture.empty()) out += "#TEX0(" + m.texture + ")\n";
  if (!m.blend.empty()) out += "#BLEND(" + m.blend + ")\n";
  if (m.clamp) out += "#CLAMP(" + std::to_string(m.clamp) + ")\n";
  if (m.unlit) out += "#UNLIT\n";
  if (m.noFog) out += "#NOFOG\n";
  if (m.noCull) out += "#NOCULL\n";
  if (m.noZBuffer) out += "#NOZBUFFER\n";
  return out;
}

bool MTLW_Parse(std::string_view text, MtlwMaterial* m, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  *m = MtlwMaterial{};
  // mrm starts out as "CHUNK", so the field itself cannot tell whether the text gave a kind.
  bool haveKind = false;
  std::set<std::string> seen;
  const std::vector<std::string> tokens = Tokens(text);
  for (size_t i = 0; i < tokens.size(); i++) {
    const std::string& token = tokens[i];
    // Also catches a second value: in "#ORDER(BG0 BG1)" BG0 is taken with its key, and BG1 then
    // stands where a key must.
    if (token[0] != '#') return fail("\"" + token + "\" is not a key");
    const std::string key = Upper(token.substr(1));
    // The game reads the first of two equal keys; a second one is a mistake.
    if (!seen.insert(key).second) return fail("key " + key + " given twice");
    // The next token is a value unless it starts with '#', which is how "#TEX0 #UNLIT" is found to
    // lack one.
    const bool hasValue = i + 1 < tokens.size() && tokens[i + 1][0] != '#';
    if (key == "UNLIT" || key == "NOFOG" || key == "NOCULL" || key == "NOZBUFFER") {
      if (hasValue) return fail(key + " takes no value: it acts by being present");
      (key == "UNLIT" ? m->unlit : key == "NOFOG" ? m->noFog : key == "NOCULL" ? m->noCull : m->noZBuffer) = true;
      continue;
    }
    if (key != "MRM" && key != "ORDER" && key != "TEX0" && key != "BLEND" && key != "CLAMP")
      return fail("unknown key " + token);
    if (!hasValue) return fail(key + " needs a value");
    // Steps over the value, so the loop goes on at the next key.
    const std::string& value = tokens[++i];
    if (value.size() > 31) return fail(key + " value longer than 31 characters");
    if (key == "MRM") {
      if (!KnownKind(value)) return fail("unknown MRM kind " + value);
      m->mrm = value;
      haveKind = true;
    } else if (key == "ORDER") {
      bool known = false;
      for (const char* o : ORDERS) known = known || value == o;
      if (!known) return fail("unknown order " + value);
      m->order = value;
    } else if (key == "TEX0") {
      m->texture = value;
    } else if (key == "BLEND") {
      if (!KnownBlend(value)) return fail("unknown blend word " + value);
      m->blend = value;
    } else {
      int clamp = -1;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), clamp);
      // The whole value must be digits that were used up: "2x" stops early at the x and is refused
      // like "4" or "-1".
      if (ec != std::errc() || end != value.data() + value.size() || clamp < 0 || clamp > 3)
        return fail("CLAMP is 0..3");
      m->clamp = clamp;
    }
  }
  if (!haveKind) return fail("no #MRM: the game makes no material without it");
  return true;
}
