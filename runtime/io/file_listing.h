// FILES and DIRS: the files or folders below a base folder that satisfy every condition
// (glob or regex), sorted in byte order, delivered into a hash, an array or one text; and
// the path services they share with the font listing and the file information.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/io/path_names.h"  // path_normalize_slashes, path_is_absolute

// Longest path the listing builds; an entry whose joined path is longer is skipped.
constexpr size_t kListingMaxPathBytes = 4095;

// One listed path under its key ("0", "1", ...). Both texts are owned (tracked).
struct PathRecord {
  char* key;
  char* path;
};

// A growable list of owned texts: capacity starts at 16 and doubles.
struct StringList {
  char** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// Appends the owned text and reports progress to the I/O watchdog; a null list or text
// does nothing (the text is released).
void string_list_push(StringList* list, char* text);
// Releases every text and the storage; the list becomes empty.
void free_string_list(StringList* list);
// qsort comparison of two char* entries: unsigned byte order, a prefix first.
int compare_strings_qsort(const void* a, const void* b);

// Removes trailing '/' in place while at least 2 bytes are left; "//" and "X:/" stay.
void path_strip_trailing_slashes(char* path);
// New text: the normalised path, an absolute one rewritten by components relative to the
// working directory; "." becomes the empty text.
char* path_make_relative(const char* path);
// True when a non-empty path names an existing directory (links followed).
bool dir_exists(const char* path);
// New text: the longest leading part of path naming an existing directory, else ".".
char* path_nearest_directory(const char* path);
// Equality of two path components, byte for byte (names are case-sensitive); two nulls
// are equal, one null is not.
bool path_component_equal(const char* a, const char* b);
// New text: pattern up to its first '*', '?' or '[' (the whole pattern when it has none).
char* glob_fixed_prefix(const char* pattern);
// True when the folder holds, directly or in a subfolder that is not a link, an entry that
// is not a folder. Walked with a heap stack, whatever the depth.
bool dir_has_files(const char* path);

// The collections: n conditions, each a kind ("STRING" glob, "REGEX"; null counts as
// "STRING"), a pattern and options (REGEX: 'i' ignores ASCII case); any may be null. The
// records in byte order of path, *count set; free with path_records_free. A kind other than
// the two stops the program ("FILES failed: Unsupported FILES argument kind: %s", DIRS alike).
PathRecord* files_collect(int32_t n, const char* const* kinds, const char* const* patterns,
                          const char* const* options, int32_t* count);
PathRecord* dirs_collect(int32_t n, const char* const* kinds, const char* const* patterns,
                         const char* const* options, int32_t* count);
// The same inside an I/O watchdog window ("FILES"/"DIRS", the first pattern, "READ").
PathRecord* files_collect_monitored(int32_t n, const char* const* kinds,
                                    const char* const* patterns, const char* const* options,
                                    int32_t* count);
PathRecord* dirs_collect_monitored(int32_t n, const char* const* kinds,
                                   const char* const* patterns, const char* const* options,
                                   int32_t* count);
void path_records_free(PathRecord* records, int32_t count);

// The result forms. Hash: cleared, then "0", "1", ... hold the paths. Array: dimensioned to
// OPTION BASE + count - 1 (OPTION BASE - 1 when empty), elements set to the paths, used
// count = count. Text: a new tracked text of the paths joined by LF (empty when none).
void files_to_hash(const char* hash_name, int32_t n, const char* const* kinds,
                   const char* const* patterns, const char* const* options);
void dirs_to_hash(const char* hash_name, int32_t n, const char* const* kinds,
                  const char* const* patterns, const char* const* options);
void files_to_array(const char* array_name, int32_t n, const char* const* kinds,
                    const char* const* patterns, const char* const* options);
void dirs_to_array(const char* array_name, int32_t n, const char* const* kinds,
                   const char* const* patterns, const char* const* options);
char* files_to_text(int32_t n, const char* const* kinds, const char* const* patterns,
                    const char* const* options);
char* dirs_to_text(int32_t n, const char* const* kinds, const char* const* patterns,
                   const char* const* options);
