// Level chunks: the writer of the game's LVL layout and the description reader.
#include "tools/lib/lvl_write.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

#include "world/chunk.h"

namespace {

// Turns a readable description into an LvlwChunk, and an LvlwChunk into the bytes of a level
// chunk. LVLW_Parse splits the text into lines, then runs them as commands that act on the item or
// scene opened last. LVLW_Build checks the items and gives out ids, then appends header, index,
// records, path points, scenes and texts to one growing vector. Places in that vector are kept as
// offsets, because growth can move the bytes. A text's offset is known only once the text is
// placed at the end, so it is written back into its record then.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The chunk's bytes as they grow; every array starts on a 4-byte boundary.
struct Out {
  std::vector<uint8_t>& bytes;
  // Returns the offset of a new zeroed block. A size of 13 gives (13 + 3) & ~3 = 16, and a size of
  // 16 stays. The zeroes matter: fields that are not written later, such as the offset of an
  // absent text, read as 0.
  size_t Reserve(size_t length) {
    const size_t at = (bytes.size() + 3) & ~(size_t)3;
    bytes.resize(at + length, 0);
    return at;
  }
  // Does not grow the vector, so the range must have been reserved before.
  void Put(size_t at, const void* data, size_t length) { std::memcpy(bytes.data() + at, data, length); }
  void Word(size_t at, uint32_t v) { Put(at, &v, 4); }
};

Vector V(const float* f) { return Vector{f[0], f[1], f[2]}; }

// The head of an item; the text offset is filled in once the texts are placed.
LevelItem Head(const LvlwItem& item) {
  // The copy below has no length check of its own: LVLW_Build must have refused overlong names
  // first. The zeroed struct then supplies the NUL after the name.
  LevelItem h{};
  std::memcpy(h.name, item.name.data(), item.name.size());
  h.area = item.area;
  h.flags = item.flags;
  h.id = item.id;
  h.key = item.key;
  h.position = V(item.position);
  h.direction = V(item.direction);
  h.up = V(item.up);
  h.size = V(item.size);
  return h;
}

// Script texts are stored with CR LF line ends: a comment runs to the next CR.
std::string StoredText(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Drops only the empty piece after a final line end, while blank lines inside the text stay.
    // Both "a\nb" and "a\nb\n" become "a\r\nb\r\n", and an empty text stays empty.
    if (!(end == text.size() && line.empty())) out += line + "\r\n";
    start = end + 1;
  }
  return out;
}

}  // namespace

bool LVLW_Build(const LvlwChunk& chunk, std::vector<uint8_t>* out, std::string* error) {
  // Ids: the given ones first, then the lowest free ones in the order written.
  std::vector<LvlwItem> items = chunk.items;
  // Ids given to records are entered too, so no other item can take them, although records are
  // left out of the index.
  std::set<int32_t> used;
  for (const LvlwItem& item : items) {
    if (item.id < -1) return Fail(error, "item " + item.name + ": a negative id");
    if (item.id >= 0 && !used.insert(item.id).second)
      return Fail(error, "item " + item.name + ": id " + std::to_string(item.id) + " is used twice");
  }
  // Never has to go back, since every id below it is already in use. For items with ids none, 0,
  // none the result is 1, 0, 2.
  int32_t nextFree = 0;
  for (LvlwItem& item : items) {
    if (item.id >= 0 || item.kind == LVLW_RECORD) continue;
    while (used.count(nextFree)) nextFree++;
    item.id = nextFree;
    used.insert(nextFree);
  }
  for (const LvlwItem& item : items) {
    // The limit leaves room for the NUL that ends the name in its fixed field.
    if (item.name.size() >= (size_t)CHUNK_NAME_SIZE) return Fail(error, "item name longer than 31 characters: " + item.name);
    if (item.mesh.size() >= (size_t)CHUNK_NAME_SIZE) return Fail(error, "mesh name longer than 31 characters: " + item.mesh);
    if (item.area < -1 || item.area > 31) return Fail(error, "item " + item.name + ": area outside -1..31");
    // Stored texts end at their first NUL, so one inside would cut the rest off.
    if (item.text.find('\0') != std::string::npos) return Fail(error, "item " + item.name + ": a NUL in its text");
  }
  for (const LvlwScene& scene : chunk.scenes)
    if (scene.name.size() >= (size_t)CHUNK_NAME_SIZE) return Fail(error, "scene name longer than 31 characters: " + scene.name);

  int32_t indexCount = std::max(chunk.indexSize, 0);
  for (const LvlwItem& item : items)
    if (item.kind != LVLW_RECORD && item.id >= 0) indexCount = std::max(indexCount, item.id + 1);
  // Ids therefore end at 32766, the same bound LVLW_Parse sets on its id lines.
  if (indexCount > 32767) return Fail(error, "more than 32767 item ids");

  // Each kind's records in the order written.
  std::vector<const LvlwItem*> byKind[6];
  // The lists point into the local copy, so items must not grow or be reordered from here on. The
  // kind is used as an array index unchecked and must be one of the LvlwKind values.
  for (const LvlwItem& item : items) byKind[item.kind].push_back(&item);
  // An index entry holds an item's place in its list as 16 bits signed; with at most 32767 items
  // the last place is 32766, which fits.
  for (const auto& list : byKind)
    if (list.size() > 32767) return Fail(error, "more than 32767 items of one kind");

  // From here on the caller's vector is overwritten, and a later failure leaves a partial chunk in
  // it.
  out->assign(CHUNK_HEADER_SIZE, 0);
  Out w{*out};
  w.Put(CHUNK_AT_MAGIC, CHUNK_MAGIC, 4);
  w.Word(CHUNK_AT_VERSION, CHUNK_VERSION);

  // The index: every id without an item says so.
  const size_t indexAt = w.Reserve((size_t)indexCount * sizeof(ItemIndexEntry));
  for (int32_t id = 0; id < indexCount; id++) {
    // Place -1 marks the id as free; the kind beside it tells nothing then.
    const ItemIndexEntry none{ITEM_KIND_TEMPLATE, -1};
    w.Put(indexAt + (size_t)id * 4, &none, 4);
  }
  // Kinds 0 to 4 are indexed and LVLW_RECORD, 5, is not. The enum's values go into the file as
  // they are, so renumbering them changes the format. The second template, with id 7, makes entry
  // 7 read {0, 1}.
  for (int kind = 0; kind < 5; kind++)
    for (size_t i = 0; i < byKind[kind].size(); i++) {
      const ItemIndexEntry e{(int16_t)kind, (int16_t)i};
      w.Put(indexAt + (size_t)byKind[kind][i]->id * 4, &e, 4);
    }
  w.Word(CHUNK_AT_INDEX_COUNT, (uint32_t)indexCount);
  if (indexCount > 0) w.Word(CHUNK_AT_INDEX, (uint32_t)indexAt);

  // Records, remembering where each text offset goes.
  std::vector<std::pair<size_t, std::string>> texts;   // (field, text)
  // Writes the common head at the start of a record, which works because every record type written
  // here begins with a LevelItem. An item with an empty text still gets an offset, to a lone NUL;
  // one without a text keeps 0.
  auto head = [&](size_t at, const LvlwItem& item) {
    LevelItem h = Head(item);
    w.Put(at, &h, sizeof h);
    if (item.hasText) texts.push_back({at + offsetof(LevelItem, text), item.text});
  };

  const auto& templates = byKind[LVLW_TEMPLATE];
  // One template more than the count: the extra one carries area -1 as the end mark. It is written
  // even when there are no templates, whereas the other kinds leave out an empty array.
  const size_t templateAt = w.Reserve((templates.size() + 1) * sizeof(Template));
  for (size_t i = 0; i < templates.size(); i++) {
    const size_t at = templateAt + i * sizeof(Template);
    head(at, *templates[i]);
    const uint8_t* c = templates[i]->colour;
    // The item holds R G B A and the record is filled in the order B G R A: 255 128 0 64 is passed
    // as 0, 128, 255, 64.
    const Colour colour{c[2], c[1], c[0], c[3]};
    w.Put(at + offsetof(Template, colour), &colour, 4);
    w.Put(at + offsetof(Template, mesh), templates[i]->mesh.data(), templates[i]->mesh.size());
  }
  const int32_t end = -1;
  w.Put(templateAt + templates.size() * sizeof(Template) + offsetof(LevelItem, area), &end, 4);
  w.Word(CHUNK_AT_TEMPLATE_COUNT, (uint32_t)templates.size());
  w.Word(CHUNK_AT_TEMPLATES, (uint32_t)templateAt);

  struct Plain {
    LvlwKind kind;
    size_t record;
    int32_t countAt, arrayAt;
  };
  size_t pathAt = 0;
  for (const Plain& p : {Plain{LVLW_RECORD, sizeof(PlainRecord), CHUNK_AT_RECORD_COUNT, CHUNK_AT_RECORDS},
                         Plain{LVLW_CAMERA, sizeof(CameraItem), CHUNK_AT_CAMERA_COUNT, CHUNK_AT_CAMERAS},
                         Plain{LVLW_MARKER, sizeof(LevelItem), CHUNK_AT_KIND1_COUNT, CHUNK_AT_KIND1},
                         Plain{LVLW_LINK, sizeof(KindFourItem), CHUNK_AT_KIND4_COUNT, CHUNK_AT_KIND4},
                         Plain{LVLW_PATH, sizeof(PathItem), CHUNK_AT_PATH_COUNT, CHUNK_AT_PATHS}}) {
    const auto& list = byKind[p.kind];
    // An absent kind keeps count 0 and offset 0 in the header.
    if (list.empty()) continue;
    const size_t at = w.Reserve(list.size() * p.record);
    for (size_t i = 0; i < list.size(); i++) head(at + i * p.record, *list[i]);
    w.Word((size_t)p.countAt, (uint32_t)list.size());
    w.Word((size_t)p.arrayAt, (uint32_t)at);
    // Remembered because the point arrays come after all the path items, whose counts and offsets
    // are then filled in.
    if (p.kind == LVLW_PATH) pathAt = at;
  }

  // Path points.
  const auto& paths = byKind[LVLW_PATH];
  for (size_t i = 0; i < paths.size(); i++) {
    // A path without points keeps the zero count and offset its record was reserved with.
    if (paths[i]->points.empty()) continue;
    const size_t at = w.Reserve(paths[i]->points.size() * sizeof(PathPoint));
    for (size_t k = 0; k < paths[i]->points.size(); k++) {
      const PathPoint point{V(paths[i]->points[k].data()), 0};
      w.Put(at + k * sizeof(PathPoint), &point, sizeof point);
    }
    const size_t path = pathAt + i * sizeof(PathItem);
    w.Word(path + offsetof(PathItem, pointCount), (uint32_t)paths[i]->points.size());
    w.Word(path + offsetof(PathItem, points), (uint32_t)at);
  }

  // Scenes, their tracks and keys.
  if (!chunk.scenes.empty()) {
    // All scene records are reserved as one block before any track, since the header gives a
    // single offset for the array. Behind it come the first scene's tracks, then the keys of each
    // of those tracks, then the next scene's tracks.
    const size_t sceneAt = w.Reserve(chunk.scenes.size() * sizeof(Scene));
    w.Word(CHUNK_AT_SCENE_COUNT, (uint32_t)chunk.scenes.size());
    w.Word(CHUNK_AT_SCENES, (uint32_t)sceneAt);
    for (size_t s = 0; s < chunk.scenes.size(); s++) {
      const LvlwScene& scene = chunk.scenes[s];
      Scene rec{};
      rec.owner = scene.owner;
      std::memcpy(rec.name, scene.name.data(), scene.name.size());
      rec.trackCount = (int32_t)scene.tracks.size();
      if (!scene.tracks.empty()) rec.tracks = (uint32_t)w.Reserve(scene.tracks.size() * sizeof(SceneTrack));
      w.Put(sceneAt + s * sizeof(Scene), &rec, sizeof rec);
      for (size_t t = 0; t < scene.tracks.size(); t++) {
        const LvlwTrack& track = scene.tracks[t];
        SceneTrack tr{track.target, track.smoothing, 0, (int32_t)track.keys.size()};
        // The keys are reserved before the track record is written, so that the record already
        // holds their offset.
        if (!track.keys.empty()) tr.keys = (uint32_t)w.Reserve(track.keys.size() * sizeof(SceneKey));
        w.Put(rec.tracks + t * sizeof(SceneTrack), &tr, sizeof tr);
        for (size_t k = 0; k < track.keys.size(); k++) {
          const LvlwKey& key = track.keys[k];
          // The closing 0 is the text offset, replaced at the end if the key has a text.
          const SceneKey kr{key.time, V(key.position), V(key.direction), V(key.up), 0};
          const size_t at = tr.keys + k * sizeof(SceneKey);
          w.Put(at, &kr, sizeof kr);
          if (key.hasText) {
            if (key.text.find('\0') != std::string::npos) return Fail(error, "scene " + scene.name + ": a NUL in a key text");
            texts.push_back({at + offsetof(SceneKey, text), key.text});
          }
        }
      }
    }
  }

  // Texts last, each ended by a NUL; the level text first of them.
  auto putText = [&](const std::string& text) {
    const std::string stored = StoredText(text);
    // Texts follow each other without alignment, and the vector's size before the insert is the
    // offset of the new text.
    const size_t at = out->size();
    out->insert(out->end(), stored.begin(), stored.end());
    out->push_back(0);
    return (uint32_t)at;
  };
  if (chunk.hasLevelText) {
    if (chunk.levelText.find('\0') != std::string::npos) return Fail(error, "a NUL in the level text");
    w.Word(CHUNK_AT_TEXT, putText(chunk.levelText));
  }
  for (const auto& [field, text] : texts) {
    const uint32_t at = putText(text);
    w.Word(field, at);
  }
  // Brings the chunk's length back to a multiple of 4 after the unaligned texts.
  out->resize((out->size() + 3) & ~(size_t)3, 0);
  if (out->size() > 0x7FFFFFFF) return Fail(error, "a chunk over 2 GiB");
  return true;
}

/*---- the description ----*/

namespace {

struct Line {
  int number;
  std::string text;                 // trimmed
  std::vector<std::string> words;
};

// Dropping the CR as well lets descriptions with CR LF line ends read the same as those with plain
// ones.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) b--;
  return std::string(s.substr(a, b - a));
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') i++;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool Bad(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

bool Float(const std::string& w, float* out) {
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), *out);
  // The whole word must be used up, so "1.5x" is refused. from_chars also takes "inf" and "nan",
  // so a caller that needs a range has to check it.
  return ec == std::errc() && end == w.data() + w.size();
}

// Reads decimal or 0x numbers with an optional minus: "-0x10" gives -16. The size is held to 32
// bits, so results run from -4294967295 to 4294967295. Callers that narrow to int32_t without a
// range check thus accept 0xFFFFFFFF as a way to write -1.
bool Int(const std::string& w, int64_t* out) {
  const char* p = w.data();
  const char* e = w.data() + w.size();
  bool negative = false;
  if (p < e && *p == '-') {
    negative = true;
    p++;
  }
  int base = 10;
  // A bare "0x" is not taken as hexadecimal; it is read as decimal, stops at the x and is refused.
  if (e - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(p, e, v, base);
  if (ec != std::errc() || end != e || p == e || v > 0xFFFFFFFFull) return false;
  *out = negative ? -(int64_t)v : (int64_t)v;
  return true;
}

}  // namespace

// Checks the form of each line and the ranges it can see alone. Name lengths and repeated ids are
// left to LVLW_Build, so a chunk that parses may still be refused there. After a failure the chunk
// holds whatever was read before the bad line.
bool LVLW_Parse(std::string_view description, LvlwChunk* chunk, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  *chunk = LvlwChunk{};

  // Lines, with text blocks gathered raw.
  std::vector<Line> lines;
  int number = 0;
  while (!description.empty()) {
    number++;
    size_t end = description.find('\n');
    std::string_view raw = description.substr(0, end);
    description = end == std::string_view::npos ? std::string_view() : description.substr(end + 1);
    Line line{number, Trim(raw), {}};
    line.words = Words(line.text);
    lines.push_back(std::move(line));
  }

  // At most one of item and scene is set, and that decides where a text or key line goes. Each is
  // taken again after every push_back, as growing the vector can move its elements.
  LvlwItem* item = nullptr;       // the item the item lines act on
  LvlwScene* scene = nullptr;
  bool inPath = false;
  const std::map<std::string, LvlwKind> kinds = {{"template", LVLW_TEMPLATE}, {"camera", LVLW_CAMERA},
                                                 {"marker", LVLW_MARKER},     {"link", LVLW_LINK},
                                                 {"record", LVLW_RECORD},     {"path", LVLW_PATH}};

  // A raw block from the line after i up to a line "end"; i moves onto it.
  auto block = [&](size_t& i, std::string* out) {
    // Saved before i moves, so a missing "end" is reported at the line that opened the block.
    const int opened = lines[i].number;
    std::string text;
    for (i++; i < lines.size(); i++) {
      if (lines[i].text == "end") {
        *out = text;
        return true;
      }
      // Inside a block, blank lines and lines starting with '#' are part of the text. Indentation
      // is lost, since the trimmed line is used.
      text += lines[i].text + "\n";
    }
    return Bad(error, opened, "text without its \"end\"");
  };

  for (size_t i = 0; i < lines.size(); i++) {
    const Line& line = lines[i];
    if (line.words.empty() || line.text[0] == '#') continue;
    const std::string& c = line.words[0];
    const size_t n = line.words.size() - 1;
    // Taken from the line and not from the words, so blanks inside a name are kept: "template Big
    // Door" gives "Big Door".
    const std::string rest = Trim(std::string_view(line.text).substr(c.size()));
    float f[10];
    // Requires exactly count numbers and leaves them in f, which has room for the ten of a key
    // line, the longest.
    auto floats = [&](size_t count) {
      if (n != count) return Bad(error, line.number, c + " needs " + std::to_string(count) + " numbers");
      for (size_t k = 0; k < count; k++)
        if (!Float(line.words[k + 1], &f[k])) return Bad(error, line.number, "\"" + line.words[k + 1] + "\" is not a number");
      return true;
    };
    auto integer = [&](int64_t* v) {
      if (n != 1 || !Int(line.words[1], v)) return Bad(error, line.number, c + " needs a whole number");
      return true;
    };
    auto needItem = [&]() {
      if (!item) return Bad(error, line.number, c + " before any item");
      return true;
    };

    if (c == "level") {
      if (n) return Bad(error, line.number, "level takes nothing; its text follows");
      if (chunk->hasLevelText) return Bad(error, line.number, "a second level text");
      // Leaves i on the "end" line, and the loop's own step then passes it. line still refers to
      // the opening line.
      if (!block(i, &chunk->levelText)) return false;
      chunk->hasLevelText = true;
    } else if (c == "index") {
      int64_t v;
      if (!integer(&v)) return false;
      if (v < 0 || v > 32767) return Bad(error, line.number, "index runs 0..32767");
      chunk->indexSize = (int32_t)v;
    } else if (kinds.count(c)) {
      if (rest.empty()) return Bad(error, line.number, c + " needs a name");
      chunk->items.push_back(LvlwItem{});
      item = &chunk->items.back();
      item->kind = kinds.at(c);
      item->name = rest;
      // Only templates keep the default area of 1. A chunk filled in by code gets 1 for every kind
      // unless it sets the area itself.
      if (item->kind != LVLW_TEMPLATE) item->area = 0;
      scene = nullptr;
      inPath = item->kind == LVLW_PATH;
    } else if (c == "scene") {
      if (rest.empty()) return Bad(error, line.number, "scene needs a name");
      chunk->scenes.push_back(LvlwScene{});
      scene = &chunk->scenes.back();
      scene->name = rest;
      item = nullptr;
      inPath = false;
    } else if (c == "owner" || c == "track" || (c == "key" && scene)) {
      if (!scene) return Bad(error, line.number, c + " outside a scene");
      if (c == "owner") {
        int64_t v;
        if (!integer(&v)) return false;
        scene->owner = (int32_t)v;
      } else if (c == "track") {
        int64_t target;
        if (n != 2 || !Int(line.words[1], &target) || !Float(line.words[2], &f[0]))
          return Bad(error, line.number, "track TARGET SMOOTHING");
        scene->tracks.push_back(LvlwTrack{(int32_t)target, f[0], {}});
      } else {
        if (scene->tracks.empty()) return Bad(error, line.number, "key before the first track");
        if (!floats(10)) return false;
        LvlwKey key;
        key.time = f[0];
        // The ten numbers are the time at f[0], then position at 1 to 3, direction at 4 to 6 and
        // up at 7 to 9.
        for (int k = 0; k < 3; k++) {
          key.position[k] = f[1 + k];
          key.direction[k] = f[4 + k];
          key.up[k] = f[7 + k];
        }
        scene->tracks.back().keys.push_back(key);
      }
    } else if (c == "text") {
      std::string text;
      if (rest.empty()) {
        if (!block(i, &text)) return false;
      } else {
        // The added line end makes a one-line text equal to a block holding that single line.
        text = rest + "\n";
      }
      // In a scene the text belongs to the last key of the last track. A second text for the same
      // key or item replaces the first.
      if (scene) {
        if (scene->tracks.empty() || scene->tracks.back().keys.empty()) return Bad(error, line.number, "text before the first key");
        scene->tracks.back().keys.back().hasText = true;
        scene->tracks.back().keys.back().text = text;
      } else {
        if (!needItem()) return false;
        item->hasText = true;
        item->text = text;
      }
    } else if (c == "point") {
      if (!inPath || !item) return Bad(error, line.number, "point outside a path");
      if (!floats(3)) return false;
      item->points.push_back({f[0], f[1], f[2]});
    } else if (c == "id" || c == "area" || c == "key") {
      if (!needItem()) return false;
      int64_t v;
      if (!integer(&v)) return false;
      if (c == "id") {
        if (v < 0 || v > 32766) return Bad(error, line.number, "id runs 0..32766");
        item->id = (int32_t)v;
      } else if (c == "area") {
        if (v < -1 || v > 31) return Bad(error, line.number, "area runs -1..31");
        item->area = (int32_t)v;
      } else {
        item->key = (int32_t)v;
      }
    } else if (c == "flags") {
      if (!needItem()) return false;
      // Starts from zero, so a flags line replaces earlier flags instead of adding to them, and
      // one without words clears them.
      uint32_t flags = 0;
      for (size_t k = 1; k <= n; k++) {
        const std::string& w = line.words[k];
        int64_t v;
        if (w == "wall") flags |= ITEM_FLAG_WALL;
        else if (w == "solid") flags |= ITEM_FLAG_SOLID;
        else if (w == "floor") flags |= ITEM_FLAG_FLOOR;
        else if (w == "ceiling") flags |= ITEM_FLAG_CEILING;
        else if (Int(w, &v) && v >= 0 && v <= 0xFFFF) flags |= (uint32_t)v;
        else return Bad(error, line.number, "unknown flag " + w + " (the file holds the low 16 bits)");
      }
      item->flags = flags;
    } else if (c == "position" || c == "direction" || c == "up" || c == "size") {
      if (!needItem() || !floats(3)) return false;
      float* to = c == "position" ? item->position : c == "direction" ? item->direction : c == "up" ? item->up : item->size;
      for (int k = 0; k < 3; k++) to[k] = f[k];
    } else if (c == "colour") {
      if (!needItem() || !floats(4)) return false;
      for (int k = 0; k < 4; k++) {
        // The range test is written as a negation so that a NaN fails it, and it stands first so
        // that only values in range are cast to int. 127.5 is refused because the cast gives 127.
        if (!(f[k] >= 0 && f[k] <= 255) || f[k] != (float)(int)f[k]) return Bad(error, line.number, "colour values run 0..255");
        item->colour[k] = (uint8_t)f[k];
      }
    } else if (c == "mesh") {
      if (!needItem()) return false;
      if (n != 1) return Bad(error, line.number, "mesh CID");
      item->mesh = line.words[1];
    } else {
      return Bad(error, line.number, "unknown command " + c);
    }
  }
  return true;
}
