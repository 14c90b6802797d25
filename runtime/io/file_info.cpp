// FONTS: the font folders walked on a heap stack, names split into family and style, one
// byte-ordered numbered listing. File information: the status of one path under twenty keys.
#include "runtime/io/file_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/file_listing.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/file_status.h"
#include "runtime/platform/folders.h"

namespace {

// Fills hashes from what the file system says about fonts and single paths. For fonts, list_fonts
// takes the folders that exist, fonts_walk collects the matching paths, and family, style and
// format come from the file name alone, so no font file is opened. For one path, file_info reads
// the status once and stores each value under both keys of a pair. The path helpers at the end
// return either a pointer into their argument or new text that the caller frees. The only shared
// state is the folder override, which must be set before list_fonts runs.
struct FontKind {
  const char* extension;
  const char* format;
};
// The extensions carry no dot because path_extension returns the text after it.
const FontKind kFontKinds[] = {
    {"ttf", "TrueType"}, {"otf", "OpenType"}, {"ttc", "Collection"}, {"otc", "Collection"},
    {"fon", "Bitmap"},   {"bdf", "Bitmap"},   {"pcf", "Bitmap"},     {"pfb", "Type1"},
    {"pfm", "Type1"},
};

// No entry holds a separator, and font_family_style wants one just before the match, so an entry
// must equal all the text after the stem's last separator. At most one can match, and the order
// does not decide: "X-BoldItalic" never yields "Italic".
const char* const kStyleNames[] = {
    "BoldItalic", "BoldOblique", "SemiBoldItalic", "ExtraBoldItalic", "UltraBoldItalic",
    "LightItalic", "MediumItalic", "BlackItalic", "ThinItalic", "CondensedBold", "Condensed",
    "SemiBold", "ExtraBold", "UltraBold", "Bold", "Italic", "Oblique", "Medium", "Regular",
    "Light", "Black", "Thin",
};

// The folders the listing reads after the two of WINDIR and USERPROFILE, or the test's.
const char* const* g_folder_override = nullptr;
// Number of texts in g_folder_override; 0 when that is null.
int32_t g_folder_override_count = 0;

// '_' and '-' as spaces, white space trimmed, then trailing '-', '_' and '.' removed.
void clean_font_name(char* s) {
  // Separators become spaces first so that the trimming below also takes off leading and trailing
  // ones: "-Noto_Sans_" ends as "Noto Sans".
  for (char* c = s; *c; ++c)
    if (*c == '_' || *c == '-') *c = ' ';
  char* start = s;
  while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n') ++start;
  size_t n = std::strlen(start);
  // The ranges overlap when leading white space was skipped, hence memmove; n + 1 carries the NUL
  // along.
  std::memmove(s, start, n + 1);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n'))
    s[--n] = 0;
  while (n > 0 && (s[n - 1] == '-' || s[n - 1] == '_' || s[n - 1] == '.')) s[--n] = 0;
}

// Adds path in normalised form. A folder that does not exist is dropped here, so font_folders can
// offer every usual place without checking.
void add_folder(rt::vector<rt::string>* folders, const char* path) {
  if (!path || !*path) return;
  rt::owned_text norm(path_normalize_slashes(path));
  path_strip_trailing_slashes(norm.get());
  if (*norm && dir_exists(norm.get())) folders->emplace_back(norm.get());
}

// An unset variable arrives as null and adds nothing; a joined path too long for the buffer is
// left out.
void add_joined_folder(rt::vector<rt::string>* folders, const char* dir, const char* tail) {
  if (!dir || !*dir) return;
  char joined[kListingMaxPathBytes + 1];
  if (!path_join(joined, sizeof joined, dir, tail)) return;
  add_folder(folders, joined);
}

rt::vector<rt::string> font_folders() {
  rt::vector<rt::string> folders;
  add_joined_folder(&folders, plat_getenv("WINDIR"), "Fonts");
  add_joined_folder(&folders, plat_getenv("USERPROFILE"), "AppData/Local/Microsoft/Windows/Fonts");
  // The override replaces only the folders below this point. WINDIR and USERPROFILE still count
  // when they are set.
  if (g_folder_override) {
    for (int32_t i = 0; i < g_folder_override_count; ++i) add_folder(&folders, g_folder_override[i]);
    return folders;
  }
  add_folder(&folders, "/usr/share/fonts");
  add_folder(&folders, "/usr/local/share/fonts");
  const char* home = plat_getenv("HOME");
  const char* xdg = plat_getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME, when set and not empty, takes the place of .local/share under HOME; the .fonts
  // folder is tied to HOME either way.
  if (xdg && *xdg)
    add_joined_folder(&folders, xdg, "fonts");
  else
    add_joined_folder(&folders, home, ".local/share/fonts");
  add_joined_folder(&folders, home, ".fonts");
  return folders;
}

// Every font file below folder (links to folders are never entered) into out.
void fonts_walk(const char* folder, StringList* out) {
  rt::vector<rt::string> stack;
  stack.emplace_back(folder);
  char child[kListingMaxPathBytes + 1];
  while (!stack.empty()) {
    // The text is moved out before pop_back destroys the element. The visiting order does not
    // matter, since list_fonts sorts the paths.
    rt::string dir_path = std::move(stack.back());
    stack.pop_back();
    PlatDir* dir = plat_dir_open(dir_path.c_str());
    if (!dir) continue;
    int32_t kind = 0;
    while (const char* name = plat_dir_next_entry(dir, &kind)) {
      if (!path_join(child, sizeof child, dir_path.c_str(), name)) continue;
      const bool is_link = kind == kPlatKindLink;
      // A link is resolved to learn its kind: a link to a font file is listed, while a link to a
      // folder is not taken for a font even if its name ends in ".ttf".
      const bool is_dir = kind == kPlatKindDir || (is_link && plat_path_kind(child) == kPlatKindDir);
      if (is_dir) {
        // Skipping linked folders keeps a link that points back up the tree from making the walk
        // endless.
        if (!is_link) stack.emplace_back(child);
      } else if (font_format_name(name)) {
        // The new text passes to the list, which frees it in free_string_list.
        string_list_push(out, path_normalize_slashes(child));
      }
    }
    plat_dir_close(dir);
  }
}

}  // namespace

void fonts_set_system_folders(const char* const* folders, int32_t count) {
  g_folder_override = folders;
  g_folder_override_count = folders ? count : 0;
}

const char* font_format_name(const char* path) {
  const char* ext = path_extension(path);
  if (!*ext) return nullptr;
  for (const FontKind& k : kFontKinds)
    if (text_ascii_equal_nocase(ext, k.extension)) return k.format;
  return nullptr;
}

void font_family_style(const char* file_name, char* family, size_t family_size, char* style,
                       size_t style_size) {
  const char* name = file_name ? file_name : "";
  char stem[kFontFamilyMaxBytes + 1];
  const char* dot = std::strrchr(name, '.');
  // A dot in first place starts no extension, so ".ttf" is its own stem.
  size_t stem_len = (dot && dot != name) ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (stem_len > kFontFamilyMaxBytes) stem_len = kFontFamilyMaxBytes;
  std::memcpy(stem, name, stem_len);
  stem[stem_len] = 0;
  char fam[kFontFamilyMaxBytes + 1];
  for (const char* s : kStyleNames) {
    const size_t m = std::strlen(s);
    // At least one byte must precede the style, or the index of the separator below would fall
    // before the stem.
    if (m >= stem_len || !text_ascii_equal_nocase(stem + stem_len - m, s)) continue;
    const char before = stem[stem_len - m - 1];
    if (before != ' ' && before != '-' && before != '_') continue;
    // For "NotoSans-BoldItalic.ttf" the stem has 19 bytes and the style 10, so the separator is at
    // index 8 and the family is the 8 bytes before it.
    std::memcpy(fam, stem, stem_len - m - 1);
    fam[stem_len - m - 1] = 0;
    clean_font_name(fam);
    // Nothing is left as a family for "--Bold", so the split is refused; the whole stem then
    // becomes family "Bold" with style "Regular".
    if (!*fam) continue;
    char sty[kFontStyleMaxBytes + 1];
    // The style takes the table's spelling, so "foo-bold.ttf" gives "Bold".
    text_copy_cut(sty, sizeof sty, s);
    clean_font_name(sty);
    text_copy_cut(family, family_size, fam);
    text_copy_cut(style, style_size, sty);
    return;
  }
  std::memcpy(fam, stem, stem_len + 1);
  clean_font_name(fam);
  // When cleaning leaves nothing, as for "_.ttf", the family is the uncleaned file name with its
  // extension.
  text_copy_cut(family, family_size, *fam ? fam : name);
  text_copy_cut(style, style_size, "Regular");
}

void list_fonts(const char* hash_name) {
  hash_clear(hash_find_or_create(hash_name));
  StringList paths;
  for (const rt::string& folder : font_folders()) fonts_walk(folder.c_str(), &paths);
  // Directory order varies between systems; sorting makes the numbers repeatable. The order is by
  // bytes, so "10.ttf" comes before "2.ttf".
  if (paths.count > 1)
    std::qsort(paths.items, static_cast<size_t>(paths.count), sizeof(char*), compare_strings_qsort);
  char key[32];
  char family[kFontFamilyMaxBytes + 1];
  char style[kFontStyleMaxBytes + 1];
  for (int32_t i = 0; i < paths.count; ++i) {
    const char* path = paths.items[i];
    const char* file = path_file_part(path);
    font_family_style(file, family, sizeof family, style, sizeof style);
    // The list counts from 0, the keys from 1.
    const int n = i + 1;
    std::snprintf(key, sizeof key, "%d.family", n);
    hash_set_string(hash_name, key, *family ? family : file);
    std::snprintf(key, sizeof key, "%d.style", n);
    hash_set_string(hash_name, key, *style ? style : "Regular");
    std::snprintf(key, sizeof key, "%d.path", n);
    hash_set_string(hash_name, key, path);
    std::snprintf(key, sizeof key, "%d.format", n);
    hash_set_string(hash_name, key, font_format_name(path));
  }
  hash_set_number(hash_name, "count", paths.count);
  // path and file point into this list, so it is freed only after the last key is set.
  free_string_list(&paths);
}

// --- File information --------------------------------------------------------------------

namespace {

struct KeyPair {
  const char* jp;
  const char* en;
};
const KeyPair kName = {"ファイル名", "name"};
const KeyPair kPath = {"フルパス", "path"};
const KeyPair kDir = {"親ディレクトリ", "dir"};
const KeyPair kExt = {"拡張子", "ext"};
const KeyPair kSize = {"サイズ", "size"};
const KeyPair kMtime = {"更新日", "mtime"};
const KeyPair kCtime = {"作成日", "ctime"};
const KeyPair kAtime = {"アクセス日", "atime"};
const KeyPair kType = {"種類", "type"};
const KeyPair kExists = {"存在", "exists"};
// file_info_null goes through this table, so a new pair must be added here as well as in
// file_info.
const KeyPair kAllKeys[] = {kName, kPath, kDir, kExt, kSize, kMtime, kCtime, kAtime, kType, kExists};

// A time that cannot be converted is stored as NULL, not as an empty text.
void set_time_pair(const char* hash_name, const KeyPair& k, int64_t seconds) {
  char buf[64];
  if (time_format_local(seconds, buf, sizeof buf))
    hash_set_pair_text(hash_name, k.jp, k.en, buf);
  else
    hash_set_pair_null(hash_name, k.jp, k.en);
}

}  // namespace

void hash_set_pair_text(const char* hash_name, const char* jp_key, const char* en_key,
                        const char* text) {
  hash_set_string(hash_name, jp_key, text ? text : "");
  hash_set_string(hash_name, en_key, text ? text : "");
}

void hash_set_pair_number(const char* hash_name, const char* jp_key, const char* en_key,
                          double number) {
  hash_set_number(hash_name, jp_key, number);
  hash_set_number(hash_name, en_key, number);
}

void hash_set_pair_null(const char* hash_name, const char* jp_key, const char* en_key) {
  // NULL is a special number value, so it is stored by way of the number setter.
  hash_set_pair_number(hash_name, jp_key, en_key, rt_null_value());
}

void file_info_null(const char* hash_name) {
  hash_clear(hash_find_or_create(hash_name));
  for (const KeyPair& k : kAllKeys) hash_set_pair_null(hash_name, k.jp, k.en);
}

void file_info(const char* hash_name, const char* path) {
  if (!path || !*path) {
    file_info_null(hash_name);
    return;
  }
  hash_clear(hash_find_or_create(hash_name));
  PlatFileStatus st;
  if (!plat_file_status(path, &st)) {
    // Eight pairs become NULL; type and exists follow with real values, which tells a missing path
    // from an empty one.
    for (const KeyPair& k : {kName, kPath, kDir, kExt, kSize, kMtime, kCtime, kAtime})
      hash_set_pair_null(hash_name, k.jp, k.en);
    hash_set_pair_text(hash_name, kType.jp, kType.en, "missing");
    hash_set_pair_number(hash_name, kExists.jp, kExists.en, 0);
    return;
  }
  // The name and the extension point into this text, so it must live until they are stored.
  rt::owned_text full(path_full(path));
  rt::owned_text parent(path_parent_dir(full.get()));
  hash_set_pair_text(hash_name, kName.jp, kName.en, path_file_part(full.get()));
  hash_set_pair_text(hash_name, kPath.jp, kPath.en, full.get());
  hash_set_pair_text(hash_name, kDir.jp, kDir.en, parent.get());
  hash_set_pair_text(hash_name, kExt.jp, kExt.en, path_extension(full.get()));
  // A double holds whole numbers exactly up to 2^53.
  hash_set_pair_number(hash_name, kSize.jp, kSize.en, static_cast<double>(st.size));
  set_time_pair(hash_name, kMtime, st.mtime);
  set_time_pair(hash_name, kCtime, st.ctime);
  set_time_pair(hash_name, kAtime, st.atime);
  hash_set_pair_text(hash_name, kType.jp, kType.en, st.is_directory ? "directory" : "file");
  // True is -1 here, against 0 for a missing path.
  hash_set_pair_number(hash_name, kExists.jp, kExists.en, -1);
}

void file_info_by_index(const char* hash_name, int32_t n) {
  if (n == 0) {
    file_info_null(hash_name);
    return;
  }
  file_info(hash_name, input_source_path(n));
}

// --- Name services -----------------------------------------------------------------------

const char* path_file_part(const char* path) {
  if (!path) return "";
  const char* part = path;
  // A path that ends in a separator gives "": for "a/b/" the result points at the closing NUL.
  for (const char* p = path; *p; ++p)
    if (path_is_separator(*p)) part = p + 1;
  return part;
}

const char* path_extension(const char* path) {
  const char* file = path_file_part(path);
  const char* dot = std::strrchr(file, '.');
  // Returns the end of the file part, so the result still points into path. "a.tar.gz" gives "gz"
  // and ".profile" gives "".
  if (!dot || dot == file) return file + std::strlen(file);
  return dot + 1;
}

char* path_parent_dir(const char* path) {
  if (!path || !*path) return mem_strdup("");
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (path_is_separator(*p)) last = p;
  if (!last) return mem_strdup(".");
  // For "a//b" the last separator is at index 2; the loop takes n from 2 to 1 and the result is
  // "a".
  size_t n = static_cast<size_t>(last - path);
  while (n > 1 && path_is_separator(path[n - 1])) --n;
  if (n == 0) return mem_strdup("/");  // a file directly under the root
  auto* out = static_cast<char*>(mem_alloc(n + 1));
  std::memcpy(out, path, n);
  out[n] = 0;
  return out;
}

char* path_full(const char* path) {
  if (!path) return mem_strdup("");
  // A text with ':' as its second byte counts as a drive path and is copied unchanged.
  if (*path && path[1] == ':') return mem_strdup(path);
  return file_absolute_path(path);
}

bool time_format_local(int64_t seconds, char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  DateLocalTime t;
  if (!date_local_time(seconds, &t)) return false;
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_wday = t.weekday;
  tm.tm_yday = t.yearday;
  tm.tm_isdst = t.is_dst;
  // strftime returns 0 when the text does not fit and leaves the buffer undefined, so it is
  // emptied again.
  if (std::strftime(buffer, size, "%Y/%m/%d %H:%M:%S", &tm) == 0) {
    buffer[0] = 0;
    return false;
  }
  return true;
}
