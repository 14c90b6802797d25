// SAVEJSON, SAVEXML and SAVEHTML: a hash in the structured layout (flat path keys, read in
// the order they were created) becomes a tree, the tree one JSON, XML or HTML text (pretty
// with two spaces a level, or minified), and the text a file through the temporary sibling
// and the atomic replace. Every failure stops the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"

struct HashVar;

// Limits of the key grammar and of the tree.
constexpr size_t kStructSegmentMax = 511;     // bytes of one "."-separated segment
constexpr size_t kStructNameMax = 255;        // bytes of the name part of a segment
constexpr int32_t kStructIndexesPerSegment = 32;  // JSON indexes used of one segment
constexpr int32_t kStructMaxDepth = 512;      // levels below the root
constexpr size_t kStructFirstOutput = 256;
constexpr size_t kStructCommandBytes = 32;    // "SAVE" and the format word, NUL included

// Value kinds of a node.
enum : uint32_t { kStructNone = 0, kStructText = 1, kStructNumber = 2, kStructNull = 3 };

// One node of the writer's tree; the root has no name.
struct StructNode {
  rt::string name;
  bool named = false;  // false for the root and for a node made by an index alone
  int64_t index = 0;
  uint32_t has_index = 0;
  rt::string type;
  bool has_type = false;
  rt::string text;
  bool has_text = false;
  double number = 0;
  uint32_t value_kind = kStructNone;
  // In the order they were first set; written newest first.
  rt::vector<std::pair<rt::string, rt::string>> attributes;
  StructNode* first_child = nullptr;
  StructNode* last_child = nullptr;
  StructNode* next_sibling = nullptr;
  int32_t depth = 0;
};

struct StructTree;
// Frees a tree and all its nodes.
void structout_tree_free(StructTree* tree);
StructNode* structout_tree_root(StructTree* tree);

// The JSON tree of hash: names (escapes of struct_keys.h decoded) and indexes make nodes,
// "#type" types them, "#value", "#text" and plain keys set values. Fatal
// kSaveStructuredMsgJson... for a segment of 512 bytes or more, an invalid key, a tree
// deeper than 512 levels.
StructTree* structout_tree_from_json_paths(HashVar* hash);
// The element tree of hash: a segment selects the child of its name and last index, "#text"
// and plain keys set the text, "@name" an attribute; ".#count" keys are skipped. Fatal
// kSaveStructuredMsgXml... as above.
StructTree* structout_tree_from_xml_paths(HashVar* hash);

// True unless option is "MINIFY" in any ASCII case.
bool structout_is_pretty(const char* option);
// The document text of hash for format "JSON" (or none), "XML" or "HTML": a new tracked
// text with its length, or none for any other format word. XML is one root element and
// HTML at least one element, every name a markup name, nothing outside the elements;
// anything else is fatal (kSaveStructuredMsgRootCount, ...NoElement, ...OutsideElement,
// ...InvalidName), so no ill-formed document is written.
char* structout_serialize(const char* format, HashVar* hash, const char* option, size_t* length);
// JSON string content of bytes: \\ \" \n \r \t, \u00XX for the other bytes below 0x20,
// U+FFFD for every ill-formed UTF-8 sequence.
void structout_json_escape(rt::string* out, const char* bytes, size_t length);
// XML text (attribute: also the double quote) of bytes: &amp; &lt; &gt;, the C0 controls
// other than TAB, LF and CR dropped, U+FFFD for every ill-formed UTF-8 sequence and for the
// non-characters U+FFFE and U+FFFF.
void structout_xml_escape(rt::string* out, const char* bytes, size_t length, bool attribute);
// True for the HTML void elements, ASCII case ignored.
bool structout_is_void_element(const char* name);

// SAVEJSON / SAVEXML / SAVEHTML of the hash to path (option "MINIFY" or none). log_flag
// non-zero writes file failures to "__SAVESTRUCTURED_ERROR.log". Fatal on every failure;
// the target is then unchanged and no temporary file is left.
void cmd_save_structured(const char* format, const char* path, const char* hash_name, const char* option,
                         int32_t log_flag, int32_t line);
// The same for command-line argument n; #0 and missing arguments are fatal.
void cmd_save_structured_by_index(const char* format, int32_t n, const char* hash_name, const char* option,
                                  int32_t log_flag, int32_t line);
// Appends the two failure lines (English, Japanese) to "__SAVESTRUCTURED_ERROR.log".
void structout_log_failure(const char* command, const char* path, int32_t line, const char* reason);
