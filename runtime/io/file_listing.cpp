// FILES and DIRS: the base folder and display prefix from the conditions, the walks (kept
// on a heap stack, so a tree of any depth runs in constant machine stack), the byte-order
// sort, the conditions in order, and the hash, array and text forms.
#include "runtime/io/file_listing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/io/files_messages.h"
#include "runtime/io/glob_match.h"
#include "runtime/io/path_names.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/folders.h"

namespace {

// Turns a list of conditions into a sorted list of paths. collect picks one base folder from the
// patterns, lets walk gather the display path of each candidate below it, sorts these and keeps
// the ones that pass every condition. Conditions see the display path, which is relative to the
// working directory unless an absolute DIRS pattern switches the run to absolute form. Each text
// has one owner at a time: walk hands it to a StringList, collect moves it to a PathRecord, and
// path_records_free releases it. The hash, array and text forms go through collect_monitored,
// which puts the run under the I/O watchdog.
constexpr int32_t kStringListFirstCapacity = 16;
constexpr int32_t kMaxRelativeComponents = 256;

// Copies n bytes and adds the NUL, so s need not end at n.
char* dup_range(const char* s, size_t n) {
  auto* out = static_cast<char*>(mem_alloc(n + 1));
  std::memcpy(out, s, n);
  out[n] = 0;
  return out;
}

// The non-empty '/'-separated components of a normalised path (at most max of them).
rt::vector<rt::string> split_components(const char* path, int32_t max) {
  rt::vector<rt::string> out;
  const char* p = path;
  while (*p && static_cast<int32_t>(out.size()) < max) {
    while (*p == '/') ++p;
    const char* s = p;
    while (*p && *p != '/') ++p;
    // Leading, doubled and trailing slashes give no component: "/a//b/" yields "a" and "b".
    if (p > s) out.emplace_back(s, static_cast<size_t>(p - s));
  }
  return out;
}

// The same three bytes end the fixed prefix in glob_fixed_prefix; the two sets must stay equal.
bool has_glob_bytes(const char* s) { return std::strpbrk(s, "*?[") != nullptr; }

bool kind_is(const char* kind, const char* name) { return kind && std::strcmp(kind, name) == 0; }

// True when L equals S or lies below it ("S/...").
bool path_at_or_below(const char* l, const char* s) {
  // The byte after the prefix must end the text or be a slash, so "src" accepts "src/a" but not
  // "srcs".
  const size_t n = std::strlen(s);
  return std::strncmp(l, s, n) == 0 && (l[n] == 0 || l[n] == '/');
}

// As path_at_or_below, but s itself does not pass.
bool path_strictly_below(const char* l, const char* s) {
  const size_t n = std::strlen(s);
  return std::strncmp(l, s, n) == 0 && l[n] == '/';
}

}  // namespace

// --- Lists -------------------------------------------------------------------------------

void string_list_push(StringList* list, char* text) {
  // The list takes over text in every case: when it cannot be stored because list is null, it is
  // freed here, so callers never free it after the call.
  if (!list || !text) {
    mem_free(text);
    return;
  }
  if (list->count == list->capacity) {
    const int32_t cap = list->capacity ? list->capacity * 2 : kStringListFirstCapacity;
    if (cap <= list->capacity) rt_raise_error(kFilesMsgDirsOutOfMemory);
    list->items = static_cast<char**>(mem_realloc(list->items, sizeof(char*) * cap));
    if (!list->items) rt_raise_error(kFilesMsgDirsOutOfMemory);
    list->capacity = cap;
  }
  list->items[list->count++] = text;
  // Reports progress to the watchdog for each stored path, as a large tree can take long to list.
  iowatch_progress();
}

void free_string_list(StringList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) mem_free(list->items[i]);
  mem_free(list->items);
  // Clearing the fields leaves an empty list that can be filled or freed again.
  list->items = nullptr;
  list->count = 0;
  list->capacity = 0;
}

int compare_strings_qsort(const void* a, const void* b) {
  // qsort passes pointers to the elements, and the elements are themselves char pointers, hence
  // the extra level.
  const char* x = *static_cast<const char* const*>(a);
  const char* y = *static_cast<const char* const*>(b);
  return std::strcmp(x, y);  // strcmp compares as unsigned char
}

// --- Path services -----------------------------------------------------------------------

void path_strip_trailing_slashes(char* path) {
  if (!path) return;
  size_t n = std::strlen(path);
  // Roots keep their slash: "/" is too short for the loop, and "//" and "X:/" stop it. "a/b//"
  // becomes "a/b".
  while (n >= 2 && path[n - 1] == '/') {
    if (n == 2 && path[0] == '/') break;                 // "//"
    if (n == 3 && path[1] == ':') break;                 // "X:/"
    path[--n] = 0;
  }
}

bool path_component_equal(const char* a, const char* b) {
  // Two nulls are equal; a null and a text are not.
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

// Returns new text, with "" standing for the working directory itself. A path that is already
// relative is only normalised, and an absolute one stays absolute when the working directory
// cannot be read.
char* path_make_relative(const char* path) {
  char* q = path_normalize_slashes(path);
  if (std::strcmp(q, ".") == 0) {
    q[0] = 0;
    return q;
  }
  if (!path_is_absolute(q)) return q;
  char cwd_buf[kListingMaxPathBytes + 1];
  if (!rt_current_directory(cwd_buf, sizeof cwd_buf)) return q;
  char* cwd = path_normalize_slashes(cwd_buf);
  const auto qc = split_components(q, kMaxRelativeComponents);
  const auto cc = split_components(cwd, kMaxRelativeComponents);
  mem_free(cwd);
  // No chain of "../" leads from one drive to another, so the absolute form is returned.
  if (!qc.empty() && !cc.empty() && qc[0].find(':') != rt::string::npos &&
      cc[0].find(':') != rt::string::npos && !path_component_equal(qc[0].c_str(), cc[0].c_str()))
    return q;  // another drive
  size_t k = 0;
  while (k < qc.size() && k < cc.size() && path_component_equal(qc[k].c_str(), cc[k].c_str())) ++k;
  rt::string rel;
  // One "../" for each working directory component past the common part, then the rest of the
  // path. From "/home/u/a" to "/home/u/b/c" two components agree, which gives "../" and "b/c".
  for (size_t i = k; i < cc.size(); ++i) rel += "../";
  for (size_t i = k; i < qc.size(); ++i) {
    rel += qc[i];
    if (i + 1 < qc.size()) rel += '/';
  }
  mem_free(q);
  // An empty result means the path is the working directory; it passes through "." and comes out
  // as "".
  if (rel.empty()) rel += '.';
  char* out = path_normalize_slashes(rel.c_str());
  if (std::strcmp(out, ".") == 0) out[0] = 0;
  return out;
}

bool dir_exists(const char* path) { return path && *path && path_is_directory(path); }

// Tries the path, then cuts one component after another until a folder is found: "src/none/x" goes
// on to "src/none" and then "src". When no slash is left the answer is ".".
char* path_nearest_directory(const char* path) {
  char buf[kListingMaxPathBytes + 1];
  text_copy_cut(buf, sizeof buf, path ? path : "");
  path_strip_trailing_slashes(buf);
  while (buf[0] && std::strcmp(buf, ".") != 0) {
    if (dir_exists(buf)) return mem_strdup(buf);
    char* slash = std::strrchr(buf, '/');
    if (!slash) break;
    if (slash == buf)
      buf[1] = 0;  // "/x" leaves "/"
    else
      *slash = 0;
    // The root is returned without asking whether it exists, which also ends the loop.
    if (std::strcmp(buf, "/") == 0) return mem_strdup("/");
  }
  return mem_strdup(".");
}

char* glob_fixed_prefix(const char* pattern) {
  const char* p = pattern ? pattern : "";
  return dup_range(p, std::strcspn(p, "*?["));
}

// Looks through the whole tree below path but stops at the first file. Folders alone do not count,
// so a tree of empty folders gives false.
bool dir_has_files(const char* path) {
  if (!path || !*path) return false;
  rt::vector<rt::string> stack;
  stack.emplace_back(path);
  char child[kListingMaxPathBytes + 1];
  while (!stack.empty()) {
    rt::string folder = std::move(stack.back());
    stack.pop_back();
    PlatDir* dir = plat_dir_open(folder.c_str());
    // A folder that cannot be opened counts as holding nothing.
    if (!dir) continue;
    int32_t kind = 0;
    bool found = false;
    while (const char* name = plat_dir_next_entry(dir, &kind)) {
      if (kind == kPlatKindDir) {
        if (path_join(child, sizeof child, folder.c_str(), name)) stack.emplace_back(child);
        continue;
      }
      if (kind == kPlatKindLink) {
        // A link to a folder is a folder that is never entered; any other link is a file.
        if (!path_join(child, sizeof child, folder.c_str(), name)) continue;
        if (plat_path_kind(child) == kPlatKindDir) continue;
      }
      // The flag lets the folder be closed before the function returns.
      found = true;
      break;
    }
    plat_dir_close(dir);
    if (found) return true;
  }
  return false;
}

// --- Collection --------------------------------------------------------------------------

namespace {

// Borrowed parallel arrays with n entries each. Each array may be null, and the accessors then
// return null for every index.
struct Conditions {
  int32_t n;
  const char* const* kinds;
  const char* const* patterns;
  const char* const* options;
  const char* kind(int32_t i) const { return kinds ? kinds[i] : nullptr; }
  const char* pattern(int32_t i) const { return patterns ? patterns[i] : nullptr; }
  const char* option(int32_t i) const { return options ? options[i] : nullptr; }
};

enum class Listing { kFiles, kDirs };

// The first STRING condition with text before its glob bytes decides alone; "*.txt" has none and
// is passed over. One base is enough because a path must pass all conditions. For "src/ma*.cpp"
// the prefix "src/ma" is no folder, so the nearest one, "src", is used. The result is new text.
char* files_base_dir(const Conditions& c) {
  for (int32_t i = 0; i < c.n; ++i) {
    if (!kind_is(c.kind(i), "STRING")) continue;
    char* raw = glob_fixed_prefix(c.pattern(i));
    if (!*raw) {
      mem_free(raw);
      continue;
    }
    char* prefix = path_normalize_slashes(raw);
    mem_free(raw);
    path_strip_trailing_slashes(prefix);
    if (dir_exists(prefix)) return prefix;
    char* near = path_nearest_directory(prefix);
    mem_free(prefix);
    return near;
  }
  return mem_strdup(".");
}

// One folder to read: its platform path, its display path and, for DIRS, its node.
struct WalkItem {
  rt::string folder;
  rt::string display;
  // Index into the nodes of walk. 0 is the base folder, and also a filler when no nodes are
  // gathered.
  int64_t node;
};

// A folder DIRS met on a recursive walk: whether it holds a file, directly or below, is
// gathered from its children once the walk is done, so each folder is read only once.
struct DirNode {
  char* display;    // normalised, owned; null for the base folder
  int64_t parent;   // -1 when it passes nothing upwards (the base, or a linked folder)
  // Set by a file directly inside or, for a linked folder, by asking its target; the pass at the
  // end of walk adds what subfolders hold.
  bool has_files;
};

// Reads the base folder (and, when recursive, every folder below it that is not a link),
// appending each candidate's normalised display path.
void walk(Listing what, const char* base, const char* prefix, bool recursive, StringList* out) {
  rt::vector<WalkItem> stack;
  rt::vector<DirNode> nodes;
  // Only a recursive DIRS walk visits the subfolders anyway, so only there can the answer be
  // gathered on the way; otherwise dir_has_files is asked for each folder.
  const bool gather = what == Listing::kDirs && recursive;
  // Node 0 is the base folder, which collects flags but is never listed.
  if (gather) nodes.push_back({nullptr, -1, false});
  stack.push_back({base, prefix, 0});
  char child[kListingMaxPathBytes + 1];
  char shown[kListingMaxPathBytes + 1];
  while (!stack.empty()) {
    WalkItem item = std::move(stack.back());
    stack.pop_back();
    PlatDir* dir = plat_dir_open(item.folder.c_str());
    // A folder that cannot be read adds nothing, and on a gathering walk its node stays without
    // files, so it is not listed.
    if (!dir) continue;
    int32_t kind = 0;
    while (const char* name = plat_dir_next_entry(dir, &kind)) {
      if (!path_join(child, sizeof child, item.folder.c_str(), name)) continue;
      // An empty display path means the working directory: names are shown bare, as "a.txt", with
      // no leading slash.
      if (item.display.empty()) {
        // The length test leaves room for the NUL that strcpy writes.
        if (std::strlen(name) >= sizeof shown) continue;
        std::strcpy(shown, name);
      } else if (!path_join(shown, sizeof shown, item.display.c_str(), name)) {
        continue;
      }
      const bool is_link = kind == kPlatKindLink;
      const bool is_dir = kind == kPlatKindDir || (is_link && plat_path_kind(child) == kPlatKindDir);
      if (what == Listing::kFiles) {
        // A link to a file is listed as a file; a link to a folder is neither listed nor entered.
        if (!is_dir) string_list_push(out, path_normalize_slashes(shown));
        if (recursive && is_dir && !is_link) stack.push_back({child, shown, 0});
        continue;
      }
      if (!is_dir) {
        if (gather) nodes[static_cast<size_t>(item.node)].has_files = true;
        continue;
      }
      // This text ends up with one owner: the node when gathering, the output list when the folder
      // holds files, or else it is freed below.
      char* d = path_normalize_slashes(shown);
      path_strip_trailing_slashes(d);
      if (gather) {
        // A linked folder is never entered: ask its target directly, and pass nothing up.
        nodes.push_back({d, is_link ? -1 : item.node, is_link && dir_has_files(child)});
        // The item carries the index of the node just added, so files found inside mark that node.
        if (!is_link) stack.push_back({child, shown, static_cast<int64_t>(nodes.size()) - 1});
      } else if (*d && dir_has_files(child)) {
        string_list_push(out, d);
      } else {
        mem_free(d);
      }
    }
    plat_dir_close(dir);
  }
  // Children come after their parents: one backward pass carries "holds files" upwards.
  for (size_t j = nodes.size(); j-- > 1;)
    if (nodes[j].has_files && nodes[j].parent >= 0)
      nodes[static_cast<size_t>(nodes[j].parent)].has_files = true;
  // Moves each display text to the output or frees it. With a file only in "a/b", the pass above
  // has marked "a" too, so both are listed.
  for (size_t j = 1; j < nodes.size(); ++j) {
    if (nodes[j].has_files && *nodes[j].display)
      string_list_push(out, nodes[j].display);
    else
      mem_free(nodes[j].display);
  }
}

// Decides whether one candidate passes one pattern. The pattern is first brought to the form the
// candidates have, then matched as a glob or, without glob bytes, as the name of a file or folder.
bool glob_condition(Listing what, bool absolute_mode, const char* pattern, const char* listed) {
  const char* p = pattern ? pattern : "";
  auto form = [&](const char* s) {
    return (what == Listing::kDirs && absolute_mode) ? path_normalize_slashes(s)
                                                     : path_make_relative(s);
  };
  rt::owned_text t(form(p));
  // A pattern for the working directory, such as ".", has the empty relative form and accepts
  // every candidate.
  if (!*t) return true;
  if (has_glob_bytes(t.get()))
    return what == Listing::kFiles ? files_glob_match_variants(t.get(), listed)
                                   : dirs_glob_match_variants(t.get(), listed);
  rt::owned_text s(form(t.get()));
  path_strip_trailing_slashes(s.get());
  if (absolute_mode && std::strcmp(s.get(), ".") == 0) s.get()[0] = 0;
  const size_t plen = std::strlen(p);
  // Read from the pattern as given, because the slash has been stripped from s.
  const bool trailing = plen > 0 && path_is_separator(p[plen - 1]);
  if (what == Listing::kFiles) {
    // "src/", or "src" when it is a folder, accepts the files below it; any other name must equal
    // the candidate.
    if (trailing || dir_exists(s.get())) return path_at_or_below(listed, s.get());
    return std::strcmp(listed, s.get()) == 0;
  }
  if (trailing) {
    if (!*s) return *listed != 0;
    return path_strictly_below(listed, s.get());
  }
  // For DIRS the name of an existing folder selects what lies below it, not the folder itself. A
  // name that is no folder must match exactly.
  if (!*s || !dir_exists(s.get())) return std::strcmp(listed, s.get()) == 0;
  return path_strictly_below(listed, s.get());
}

// Tries the whole path first and then each component, so "^main" can match "src/main.c" through
// "main.c".
bool regex_condition(const char* pattern, const char* options, const char* listed) {
  if (files_regex_search(pattern, options, listed)) return true;
  const char* p = listed;
  rt::string part;
  while (*p) {
    const char* s = p;
    while (*p && *p != '/') ++p;
    if (p > s) {
      part.assign(s, static_cast<size_t>(p - s));
      if (files_regex_search(pattern, options, part.c_str())) return true;
    }
    while (*p == '/') ++p;
  }
  return false;
}

// Returns an array the caller frees with path_records_free. It is null when the walk found no
// candidate, but not null with a count of 0 when all were rejected.
PathRecord* collect(Listing what, const Conditions& c, int32_t* count) {
  *count = 0;
  const char* command = what == Listing::kFiles ? "FILES" : "DIRS";
  rt::owned_text base(files_base_dir(c));
  char* prefix = path_make_relative(base.get());
  path_strip_trailing_slashes(prefix);
  bool absolute_mode = false;
  bool recursive = true;
  bool any_string = false;
  for (int32_t i = 0; i < c.n; ++i) {
    if (!kind_is(c.kind(i), "STRING")) continue;
    const char* p = c.pattern(i) ? c.pattern(i) : "";
    if (!any_string) recursive = false;
    any_string = true;
    if (std::strstr(p, "**")) recursive = true;
    // One absolute pattern switches every DIRS result to absolute form; FILES results stay
    // relative.
    if (what == Listing::kDirs && path_is_absolute(p)) absolute_mode = true;
  }
  if (absolute_mode) {
    mem_free(prefix);
    prefix = path_normalize_slashes(base.get());
    path_strip_trailing_slashes(prefix);
  }
  rt::owned_text display(prefix);
  StringList candidates;
  walk(what, base.get(), display.get(), recursive, &candidates);
  // Sorting before the filter lets the accepted paths be numbered in byte order as they pass.
  if (candidates.count > 1)
    std::qsort(candidates.items, static_cast<size_t>(candidates.count), sizeof(char*),
               compare_strings_qsort);
  PathRecord* records = nullptr;
  int32_t accepted = 0;
  // Sized for the case that every candidate passes; slots not used stay zero.
  if (candidates.count > 0)
    records = static_cast<PathRecord*>(mem_calloc(static_cast<size_t>(candidates.count),
                                                  sizeof(PathRecord)));
  for (int32_t k = 0; k < candidates.count; ++k) {
    const char* listed = candidates.items[k];
    bool ok = true;
    // Conditions are joined by "and", and the first failure ends the check.
    for (int32_t i = 0; i < c.n && ok; ++i) {
      const char* kind = c.kind(i);
      // A null kind is matched as a glob too, though it has no say in the base folder or the
      // recursion, which look for "STRING".
      if (!kind || std::strcmp(kind, "STRING") == 0) {
        ok = glob_condition(what, absolute_mode, c.pattern(i), listed);
      } else if (std::strcmp(kind, "REGEX") == 0) {
        ok = regex_condition(c.pattern(i), c.option(i), listed);
      } else {
        // An unknown kind is noticed only when a candidate reaches this condition, so an empty
        // listing does not report it.
        rt_raise_errorf(kFilesMsgArgumentKind, command, command, kind);
      }
    }
    if (!ok) continue;
    // Keys count from "0"; the longest int32_t text takes 11 bytes and the NUL.
    char key[16];
    std::snprintf(key, sizeof key, "%d", accepted);
    records[accepted].key = mem_strdup(key);
    records[accepted].path = candidates.items[k];
    // The record owns the path now; clearing the slot keeps free_string_list from freeing it as
    // well.
    candidates.items[k] = nullptr;
    ++accepted;
  }
  free_string_list(&candidates);
  *count = accepted;
  return records;
}

PathRecord* collect_monitored(Listing what, const Conditions& c, int32_t* count) {
  const char* command = what == Listing::kFiles ? "FILES" : "DIRS";
  // The watchdog's reports name the first pattern, whatever its kind, or a fixed label when there
  // is none.
  const char* path = (c.n > 0 && c.pattern(0)) ? c.pattern(0)
                     : what == Listing::kFiles ? "<FILES>"
                                               : "<DIRS>";
  iowatch_begin(command, path, "READ");
  PathRecord* records = collect(what, c, count);
  iowatch_end();
  return records;
}

void to_hash(Listing what, const char* hash_name, const Conditions& c) {
  int32_t count = 0;
  PathRecord* records = collect_monitored(what, c, &count);
  // Cleared only after the collection has finished, so the hash keeps its old contents while the
  // folders are read.
  hash_clear(hash_find_or_create(hash_name));
  for (int32_t i = 0; i < count; ++i) hash_set_string(hash_name, records[i].key, records[i].path);
  path_records_free(records, count);
}

void to_array(Listing what, const char* array_name, const Conditions& c) {
  int32_t count = 0;
  PathRecord* records = collect_monitored(what, c, &count);
  const int32_t base = array_option_base();
  // The argument is the upper bound: base 0 with 3 paths gives 2, and no paths give one less than
  // the base.
  ArrayDesc* array = cmd_dim(array_name, static_cast<double>(base) + count - 1);
  if (count > 0) {
    array_make_unique(array);
    for (int32_t i = 0; i < count; ++i) array_slot_set_number(array, base + i, 0);
    for (int32_t i = 0; i < count; ++i) array_slot_set_text(array, base + i, records[i].path);
  }
  array->used_count = count;
  path_records_free(records, count);
}

// Returns new text with a newline between paths and none after the last; no paths give an empty
// joined text.
char* to_text(Listing what, const Conditions& c) {
  int32_t count = 0;
  PathRecord* records = collect_monitored(what, c, &count);
  rt::string joined;
  for (int32_t i = 0; i < count; ++i) {
    if (i) joined += '\n';
    joined += records[i].path;
  }
  path_records_free(records, count);
  return text_normalize(joined.c_str());
}

}  // namespace

PathRecord* files_collect(int32_t n, const char* const* kinds, const char* const* patterns,
                          const char* const* options, int32_t* count) {
  // The braces fill Conditions by position, so this order must follow its fields; the wrappers
  // below rely on it too.
  return collect(Listing::kFiles, {n, kinds, patterns, options}, count);
}
PathRecord* dirs_collect(int32_t n, const char* const* kinds, const char* const* patterns,
                         const char* const* options, int32_t* count) {
  return collect(Listing::kDirs, {n, kinds, patterns, options}, count);
}
// Same result as files_collect, with the run enclosed by iowatch_begin and iowatch_end.
PathRecord* files_collect_monitored(int32_t n, const char* const* kinds,
                                    const char* const* patterns, const char* const* options,
                                    int32_t* count) {
  return collect_monitored(Listing::kFiles, {n, kinds, patterns, options}, count);
}
PathRecord* dirs_collect_monitored(int32_t n, const char* const* kinds,
                                   const char* const* patterns, const char* const* options,
                                   int32_t* count) {
  return collect_monitored(Listing::kDirs, {n, kinds, patterns, options}, count);
}

// Frees key and path of the first count records, then the array. count must be the one collect
// gave; slots beyond it own nothing.
void path_records_free(PathRecord* records, int32_t count) {
  if (!records) return;
  for (int32_t i = 0; i < count; ++i) {
    mem_free(records[i].key);
    mem_free(records[i].path);
  }
  mem_free(records);
}

void files_to_hash(const char* hash_name, int32_t n, const char* const* kinds,
                   const char* const* patterns, const char* const* options) {
  to_hash(Listing::kFiles, hash_name, {n, kinds, patterns, options});
}
void dirs_to_hash(const char* hash_name, int32_t n, const char* const* kinds,
                  const char* const* patterns, const char* const* options) {
  to_hash(Listing::kDirs, hash_name, {n, kinds, patterns, options});
}
void files_to_array(const char* array_name, int32_t n, const char* const* kinds,
                    const char* const* patterns, const char* const* options) {
  to_array(Listing::kFiles, array_name, {n, kinds, patterns, options});
}
void dirs_to_array(const char* array_name, int32_t n, const char* const* kinds,
                   const char* const* patterns, const char* const* options) {
  to_array(Listing::kDirs, array_name, {n, kinds, patterns, options});
}
char* files_to_text(int32_t n, const char* const* kinds, const char* const* patterns,
                    const char* const* options) {
  return to_text(Listing::kFiles, {n, kinds, patterns, options});
}
char* dirs_to_text(int32_t n, const char* const* kinds, const char* const* patterns,
                   const char* const* options) {
  return to_text(Listing::kDirs, {n, kinds, patterns, options});
}
