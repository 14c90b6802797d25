// The structured-document writers: keys split without recursion into a tree whose children
// are found through one index (parent, name, index) -> node, the JSON and XML/HTML
// serialisers with their escapes and UTF-8 repair, and the save sequence through the
// temporary sibling.
#include "runtime/docwrite/structout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/number_text.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/text.h"
#include "runtime/core/wide_text.h"
#include "runtime/docwrite/savestructured_messages.h"
#include "runtime/docwrite/struct_keys.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"

namespace {

// Turns a hash of path keys into a JSON, XML or HTML text and saves it as a file. Each entry's key
// is walked from the root and makes the nodes on its way, so the whole tree stands before a byte
// is written, and a bad key stops the save before there is output. The JSON and markup paths share
// the key parser and the child lookup, but differ in how they treat indexes and "#" segments. For
// a save, one state record passes through the driver's steps: finding the hash must come before
// serialising, and serialising before writing. Errors are raised where they are found instead of
// being returned.
constexpr const char* kLogName = "__SAVESTRUCTURED_ERROR.log";

// The three messages the tree builder can raise. One set is picked per build, so the shared code
// reports in the wording of the format being written.
struct Messages {
  const char* path_too_long;
  const char* invalid_key;
  const char* nesting;
};
constexpr Messages kJsonMessages = {
    kSaveStructuredMsgJsonPathTooLong,
    kSaveStructuredMsgJsonInvalidKey,
    kSaveStructuredMsgJsonNesting,
};
constexpr Messages kXmlMessages = {
    kSaveStructuredMsgXmlPathTooLong,
    kSaveStructuredMsgXmlInvalidKey,
    kSaveStructuredMsgXmlNesting,
};

constexpr const char* kVoidElements[] = {"area", "base", "br",   "col",    "embed", "hr",    "img",
                                         "input", "link", "meta", "param", "source", "track", "wbr"};

// A child is found by its parent, its name (when it has one) and its index (when it has one).
struct ChildKey {
  const StructNode* parent;
  std::string_view name;
  int64_t index;
  // Part of the identity: a child named "a" without an index and a child "a[0]" both hold index 0
  // and differ only here. A lookup must therefore zero the parts it does not use.
  uint32_t flags;  // 1 named, 2 indexed
  bool operator==(const ChildKey& o) const {
    return parent == o.parent && flags == o.flags && index == o.index && name == o.name;
  }
};
struct ChildKeyHash {
  size_t operator()(const ChildKey& k) const {
    size_t h = std::hash<std::string_view>()(k.name);
    h ^= std::hash<const void*>()(k.parent) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    // The flags take the two low bits below the index. Indexes have at most 18 digits, so four
    // times the index plus 3 stays within int64_t.
    h ^= std::hash<int64_t>()(k.index * 4 + k.flags) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
  }
};

}  // namespace

struct StructTree {
  // A deque, because nodes are linked by raw pointers and the index holds views into their names.
  // Growing a vector would move the nodes and leave both dangling.
  std::deque<StructNode, rt::allocator<StructNode>> nodes;
  std::unordered_map<ChildKey, StructNode*, ChildKeyHash, std::equal_to<ChildKey>,
                     rt::allocator<std::pair<const ChildKey, StructNode*>>>
      children;
  StructNode* root = nullptr;
};

namespace {

StructTree* new_tree() {
  auto* tree = rt::make_tracked<StructTree>();
  tree->nodes.emplace_back();
  tree->root = &tree->nodes.back();
  return tree;
}

// The child of parent with that name and index, made at the end of its list when missing.
StructNode* child_of(StructTree* tree, StructNode* parent, std::string_view name, bool named, int64_t index,
                     bool indexed, const Messages& messages) {
  // Absent parts are replaced by an empty name and index 0, so equal requests give equal keys
  // whatever the caller passed for the unused part.
  uint32_t flags = (named ? 1u : 0u) | (indexed ? 2u : 0u);
  ChildKey key{parent, named ? name : std::string_view(), indexed ? index : 0, flags};
  auto found = tree->children.find(key);
  if (found != tree->children.end()) return found->second;
  // Checked only when a node is about to be made. The root has depth 0, so a node at depth 512 is
  // accepted and a child below it is not. The limit also bounds the recursion of write_json and
  // write_xml.
  if (parent->depth >= kStructMaxDepth) rt_raise_error(messages.nesting);
  tree->nodes.emplace_back();
  StructNode* node = &tree->nodes.back();
  node->depth = parent->depth + 1;
  if (named) {
    node->name.assign(name.data(), name.size());
    node->named = true;
  }
  node->index = indexed ? index : 0;
  node->has_index = indexed ? 1 : 0;
  // The last_child pointer makes appending constant time and keeps siblings in creation order,
  // which is the order objects and elements are written in.
  if (parent->last_child) {
    parent->last_child->next_sibling = node;
  } else {
    parent->first_child = node;
  }
  parent->last_child = node;
  // The lookup used a view of the caller's scratch string, which the next segment overwrites. The
  // stored key must view the node's own copy, which lives as long as the tree.
  key.name = named ? std::string_view(node->name) : std::string_view();
  tree->children.emplace(key, node);
  return node;
}

// One ordinary segment: whether it names a child, the name it stands for (escapes
// decoded into *name) and its indexes. False when the segment is not of the form
// name[n][m]... or the name is too long.
bool parse_segment(std::string_view segment, rt::string* name, bool* named, rt::vector<int64_t>* indexes) {
  indexes->clear();
  name->clear();
  size_t bracket = struct_key_find(segment, 0, '[');
  std::string_view written = segment.substr(0, bracket);
  *named = !written.empty();
  struct_key_decode_name(name, written);
  // The limit applies to the decoded name, so escape characters in the written form do not count
  // towards it.
  if (name->size() > kStructNameMax) return false;
  if (bracket == std::string_view::npos) return true;
  size_t i = bracket;
  // Each pass takes one complete "[n]" group and expects the next to begin at once. "a[2][-1]"
  // gives the name "a" and the indexes 2 and -1, while "a[1]b" and "a[]" are refused.
  while (i < segment.size()) {
    if (segment[i] != '[') return false;
    ++i;
    bool negative = false;
    if (i < segment.size() && segment[i] == '-') {
      negative = true;
      ++i;
    }
    size_t digits = 0;
    int64_t value = 0;
    while (i < segment.size() && ascii_is_digit(segment[i])) {
      // Eighteen digits stay below 10^18, so neither the accumulation nor the negation can
      // overflow. Leading zeros count towards the limit, though "[007]" and "[7]" give the same
      // index.
      if (++digits > 18) return false;
      value = value * 10 + (segment[i] - '0');
      ++i;
    }
    if (digits == 0 || i >= segment.size() || segment[i] != ']') return false;
    ++i;
    indexes->push_back(negative ? -value : value);
  }
  return true;
}

// True for a key whose last segment is "#count" (the "." before it not escaped).
bool is_count_key(std::string_view key) {
  constexpr std::string_view kCount = ".#count";
  if (key.size() < kCount.size() || key.substr(key.size() - kCount.size()) != kCount) return false;
  // Counts the escape characters standing directly before the dot. They pair up, so an even number
  // leaves the dot a separator, and an odd number means the last one escapes it and "#count" is
  // part of a name.
  size_t escapes = 0;
  for (size_t i = key.size() - kCount.size(); i > 0 && key[i - 1] == kStructKeyEscape; --i) ++escapes;
  return escapes % 2 == 0;
}

// Replaces whatever the node held. Entries are applied oldest first, so when several keys reach
// one node the newest value stands.
void set_node_value(StructNode* node, const HashValue& value) {
  if (value.type == kHashNumber) {
    node->number = value.number;
    // The number field keeps the NaN while the kind becomes null. An untyped node then writes
    // null, but the boolean branch of write_json still sees the NaN.
    node->value_kind = std::isnan(value.number) ? kStructNull : kStructNumber;
    node->text.clear();
    return;
  }
  node->value_kind = kStructText;
  node->number = 0;
  if (value.type == kHashText || value.type == kHashBytes) {
    node->text.assign(value.bytes ? value.bytes : "", value.bytes ? value.length : 0);
  } else {
    node->text.assign(hash_value_to_text(&value));
  }
}

// Text and bytes are copied by their stored length, so an embedded NUL does not cut the value
// short. A null pointer gives an empty text.
rt::string value_text(const HashValue& value) {
  if (value.type == kHashText || value.type == kHashBytes) {
    return rt::string(value.bytes ? value.bytes : "", value.bytes ? value.length : 0);
  }
  return rt::string(hash_value_to_text(&value));
}

// The hash's entries oldest first.
rt::vector<HashEntry*> entries_in_creation_order(HashVar* hash) {
  rt::vector<HashEntry*> list;
  if (hash == nullptr) return list;
  list.reserve(static_cast<size_t>(hash->entry_count));
  for (HashEntry* e = hash->entries; e; e = e->next) list.push_back(e);
  // The list is linked from the newest entry, hence the reversal. Creation order decides the order
  // of the children and which of two values for one node wins.
  std::reverse(list.begin(), list.end());
  return list;
}

// Walks each key segment by segment from the root, reusing nodes that earlier keys made. With
// "items[2].name", JSON makes three nodes, "items", its element 2 and "name", while markup makes
// two, the element "items" with index 2 and its child "name". A null hash gives a tree with only
// the root.
StructTree* build_tree(HashVar* hash, bool json) {
  const Messages& messages = json ? kJsonMessages : kXmlMessages;
  StructTree* tree = new_tree();
  rt::vector<int64_t> indexes;
  rt::string name;
  for (HashEntry* entry : entries_in_creation_order(hash)) {
    std::string_view key(entry->key);
    // Skipped before the walk, since the walk makes nodes. "a.b.#count" would otherwise add a "b"
    // without an index beside "b[1]" and "b[2]", and an extra element would be written.
    if (!json && is_count_key(key)) continue;
    StructNode* node = tree->root;
    bool special = false;
    size_t start = 0;
    for (;;) {
      size_t dot = struct_key_find(key, start, '.');
      std::string_view segment = key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      if (segment.size() > kStructSegmentMax) rt_raise_error(messages.path_too_long);
      // The raw segment is tested, before names are decoded. A "#" segment ends the walk, so
      // anything after it is ignored. It acts on the node reached so far, and an unknown "#" word
      // stores nothing although the nodes before it exist.
      if (!segment.empty() && segment[0] == '#') {
        special = true;
        if (segment == "#type") {
          node->type = value_text(entry->value);
          node->has_type = true;
        } else if (json && (segment == "#value" || segment == "#text")) {
          set_node_value(node, entry->value);
        } else if (!json && segment == "#text") {
          node->text = value_text(entry->value);
          node->has_text = true;
        }
        break;
      }
      if (!json && !segment.empty() && segment[0] == '@') {
        special = true;
        name.clear();
        struct_key_decode_name(&name, segment.substr(1));
        rt::string text = value_text(entry->value);
        bool replaced = false;
        // Different written forms can decode to one attribute name, and XML forbids a repeated
        // attribute. The newer value replaces the older one in place, so the attribute keeps its
        // position.
        for (auto& pair : node->attributes) {
          if (pair.first == name) {
            pair.second = std::move(text);
            replaced = true;
            break;
          }
        }
        if (!replaced) node->attributes.emplace_back(name, std::move(text));
        break;
      }
      bool named = false;
      if (!parse_segment(segment, &name, &named, &indexes)) rt_raise_error(messages.invalid_key);
      if (json) {
        // In JSON the name and each index are separate levels, because an array is a node of its
        // own. An empty segment has neither and stays on the current node, so "a..b" reaches the
        // same node as "a.b".
        if (named) node = child_of(tree, node, name, true, 0, false, messages);
        int32_t used = 0;
        for (int64_t index : indexes) {
          // Indexes past the first 32 of a segment are ignored without an error, and the value
          // lands on the node of the 32nd.
          if (used++ >= kStructIndexesPerSegment) break;
          node = child_of(tree, node, std::string_view(), false, index, true, messages);
        }
      } else {
        bool indexed = !indexes.empty();
        // In markup the index only tells same-named siblings apart, so name and index select one
        // child and just the last index counts: "row[1][3]" is the same element as "row[3]". An
        // empty segment makes a child without a name, which write_xml rejects.
        node = child_of(tree, node, name, named, indexed ? indexes.back() : 0, indexed, messages);
      }
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    // The special segment has already stored its value. Going on would also set it as the node's
    // own value, so an attribute would show up as element text.
    if (special) continue;
    if (json) {
      set_node_value(node, entry->value);
    } else {
      // An element's value given without "#text" is its text all the same.
      node->text = value_text(entry->value);
      node->has_text = true;
    }
  }
  return tree;
}

// --- Writing --------------------------------------------------------------------------------

constexpr const char* kReplacement = "\xEF\xBF\xBD";

void indent(rt::string* out, bool pretty, int32_t depth) {
  if (!pretty) return;
  out->push_back('\n');
  out->append(static_cast<size_t>(depth) * 2, ' ');
}

void write_number(rt::string* out, double number) {
  // JSON has no notation for NaN or the infinities.
  if (std::isnan(number) || std::isinf(number)) {
    out->append("null");
    return;
  }
  char text[kNumberTextBytes];
  format_number_shortest(text, sizeof text, number);
  out->append(text);
}

void write_json_string(rt::string* out, const rt::string& text) {
  out->push_back('"');
  structout_json_escape(out, text.data(), text.size());
  out->push_back('"');
}

// A "#type" decides the form before the stored value is looked at. Children are written only for
// "object" and "array", so a node without a type writes its own value even if it has children. A
// node with neither type nor value writes an empty string.
void write_json(rt::string* out, const StructNode* node, int32_t depth, bool pretty) {
  const rt::string& type = node->type;
  bool typed = node->has_type;
  if (typed && type == "object") {
    out->push_back('{');
    bool any = false;
    for (const StructNode* child = node->first_child; child; child = child->next_sibling) {
      if (any) out->push_back(',');
      any = true;
      indent(out, pretty, depth + 1);
      write_json_string(out, child->name);
      out->append(pretty ? ": " : ":");
      write_json(out, child, depth + 1, pretty);
    }
    if (any) indent(out, pretty, depth);
    out->push_back('}');
  } else if (typed && type == "array") {
    rt::vector<const StructNode*> items;
    for (const StructNode* child = node->first_child; child; child = child->next_sibling) items.push_back(child);
    // Elements follow their index, not their creation order: "[10]", "[2]", "[-1]" are written as
    // -1, 2, 10. Gaps are not filled, children without an index sort as 0, and the stable sort
    // keeps ties in creation order.
    std::stable_sort(items.begin(), items.end(), [](const StructNode* a, const StructNode* b) {
      return (a->has_index ? a->index : 0) < (b->has_index ? b->index : 0);
    });
    out->push_back('[');
    bool any = false;
    for (const StructNode* item : items) {
      if (any) out->push_back(',');
      any = true;
      indent(out, pretty, depth + 1);
      write_json(out, item, depth + 1, pretty);
    }
    if (any) indent(out, pretty, depth);
    out->push_back(']');
  } else if (typed && type == "null") {
    out->append("null");
  } else if (typed && type == "boolean") {
    // A value stored as text counts as 0 and so writes false. A number is true when it is not 0,
    // and NaN is true as well.
    double number = node->value_kind == kStructText ? 0 : node->number;
    out->append(number != 0 || std::isnan(number) ? "true" : "false");
  } else if (typed && type == "number") {
    write_number(out, node->value_kind == kStructText ? 0 : node->number);
  } else if (node->value_kind == kStructNull) {
    out->append("null");
  } else if (node->value_kind == kStructNumber) {
    write_number(out, node->number);
  } else {
    write_json_string(out, node->text);
  }
}

// Names are written as they are, apart from ill-formed UTF-8.
void write_name(rt::string* out, const rt::string& name) {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  for (size_t i = 0; i < name.size();) {
    size_t used = 1;
    char32_t cp = utf8_next_scalar(s + i, name.size() - i, &used);
    if (cp == 0xFFFD) {
      out->append(kReplacement);
    } else {
      out->append(name.data() + i, used);
    }
    i += used;
  }
}

// XML's name start characters (U+FFFD among them, so a name repaired by write_name stays
// a name).
bool is_name_start(char32_t c) {
  return ascii_is_letter(static_cast<int>(c)) || c == ':' || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(char32_t c) {
  return is_name_start(c) || ascii_is_digit(static_cast<int>(c)) || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// True when name is an XML name. An HTML element name also begins with an ASCII letter,
// since an HTML parser reads "<" before anything else as text.
bool is_markup_name(const rt::string& name, bool html_element) {
  // HTML rules are stricter only for the first character of an element: "_x" passes as an XML name
  // but not as an HTML element.
  if (name.empty() || (html_element && !ascii_is_letter(name[0]))) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  for (size_t i = 0; i < name.size();) {
    size_t used = 1;
    char32_t cp = utf8_next_scalar(s + i, name.size() - i, &used);
    // Digits, "-" and "." are accepted from the second character on, so "a-1" passes and "-a" does
    // not.
    if (!(i == 0 ? is_name_start(cp) : is_name_char(cp))) return false;
    i += used;
  }
  return true;
}

// The document's elements under the tree's root: SAVEXML writes exactly one root element,
// SAVEHTML at least one top-level element; nothing may stand outside them, since it would
// be lost. Fatal with the command's message otherwise.
void check_document_roots(const StructNode* root, bool html, const char* command) {
  // The root takes text or attributes from keys that start with "#text" or "@name" directly, with
  // no element before them. Empty text is let through, as nothing would be lost.
  if (root->has_text && !root->text.empty()) rt_raise_errorf(kSaveStructuredMsgOutsideElement, command);
  if (!root->attributes.empty()) rt_raise_errorf(kSaveStructuredMsgOutsideElement, command);
  int32_t count = 0;
  // Stops at two, since the checks below only tell none, one and more than one apart.
  for (const StructNode* child = root->first_child; child && count < 2; child = child->next_sibling) ++count;
  if (count == 0) rt_raise_errorf(html ? kSaveStructuredMsgNoElement : kSaveStructuredMsgRootCount, command);
  if (count > 1 && !html) rt_raise_errorf(kSaveStructuredMsgRootCount, command);
}

void write_xml(rt::string* out, const StructNode* node, int32_t depth, bool pretty, bool html, const char* command) {
  // A node without a name (made by an index alone) cannot be an element, and a name that
  // is not one would make the document ill-formed.
  if (!node->named || !is_markup_name(node->name, html)) rt_raise_errorf(kSaveStructuredMsgInvalidName, command);
  for (const auto& attribute : node->attributes) {
    if (!is_markup_name(attribute.first, false)) rt_raise_errorf(kSaveStructuredMsgInvalidName, command);
  }
  if (pretty) out->append(static_cast<size_t>(depth) * 2, ' ');
  out->push_back('<');
  write_name(out, node->name);
  for (auto it = node->attributes.rbegin(); it != node->attributes.rend(); ++it) {
    out->push_back(' ');
    write_name(out, it->first);
    out->append("=\"");
    structout_xml_escape(out, it->second.data(), it->second.size(), true);
    out->push_back('"');
  }
  // Empty text counts as no content, so such an element gets the short form without a closing tag.
  bool has_text = node->has_text && !node->text.empty();
  if (node->first_child != nullptr || has_text) {
    out->push_back('>');
    if (has_text) structout_xml_escape(out, node->text.data(), node->text.size(), false);
    if (node->first_child != nullptr) {
      if (pretty && !has_text) out->push_back('\n');
      for (const StructNode* child = node->first_child; child; child = child->next_sibling) {
        write_xml(out, child, depth + 1, pretty, html, command);
      }
      if (pretty && !has_text) out->append(static_cast<size_t>(depth) * 2, ' ');
    }
    out->append("</");
    write_name(out, node->name);
    out->push_back('>');
  } else if (html && structout_is_void_element(node->name.c_str())) {
    out->push_back('>');
  } else {
    out->append("/>");
  }
  if (pretty) out->push_back('\n');
}

// Being noreturn, it lets a check be followed directly by the code that relies on it. A format
// that uses one argument ignores the second.
[[noreturn]] void raise_with(const char* format, const char* a, const char* b = "") {
  rt_raise_errorf(format, a, b);
}

}  // namespace

void structout_tree_free(StructTree* tree) { rt::free_tracked(tree); }

StructNode* structout_tree_root(StructTree* tree) { return tree ? tree->root : nullptr; }

namespace {
struct TreeFree {
  void operator()(StructTree* tree) const noexcept { structout_tree_free(tree); }
};
// A tree with one owner, freed with it.
using TreeHolder = std::unique_ptr<StructTree, TreeFree>;
}  // namespace

StructTree* structout_tree_from_json_paths(HashVar* hash) { return build_tree(hash, true); }
StructTree* structout_tree_from_xml_paths(HashVar* hash) { return build_tree(hash, false); }

bool structout_is_pretty(const char* option) { return option == nullptr || !text_ascii_equal_nocase(option, "minify"); }

void structout_json_escape(rt::string* out, const char* bytes, size_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < length) {
    // Plain ASCII is copied in whole runs, and the loop body below handles only the one character
    // that ended the run.
    size_t run = i;
    while (run < length && s[run] >= 0x20 && s[run] < 0x80 && s[run] != '"' && s[run] != '\\') ++run;
    out->append(bytes + i, run - i);
    i = run;
    if (i >= length) break;
    unsigned char c = s[i];
    if (c < 0x80) {
      switch (c) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default: {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", c);
          out->append(escape);
        }
      }
      ++i;
      continue;
    }
    size_t used = 1;
    char32_t cp = utf8_next_scalar(s + i, length - i, &used);
    if (cp == 0xFFFD) {
      out->append(kReplacement);
    } else {
      out->append(bytes + i, used);
    }
    i += used;
  }
}

void structout_xml_escape(rt::string* out, const char* bytes, size_t length, bool attribute) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < length) {
    size_t run = i;
    // In element text a double quote belongs to the plain run, so the "&quot;" branch below is
    // reached only for attribute values.
    while (run < length && s[run] >= 0x20 && s[run] < 0x80 && s[run] != '&' && s[run] != '<' && s[run] != '>' &&
           !(attribute && s[run] == '"')) {
      ++run;
    }
    out->append(bytes + i, run - i);
    i = run;
    if (i >= length) break;
    unsigned char c = s[i];
    if (c < 0x80) {
      if (c == '&') {
        out->append("&amp;");
      } else if (c == '<') {
        out->append("&lt;");
      } else if (c == '>') {
        out->append("&gt;");
      } else if (c == '"') {
        out->append("&quot;");
      } else if (c == '\t' || c == '\n' || c == '\r') {
        out->push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    size_t used = 1;
    char32_t cp = utf8_next_scalar(s + i, length - i, &used);
    // U+FFFE and U+FFFF are well-formed UTF-8 but not characters XML allows, so they need a test
    // beyond the decoder's result.
    if (cp == 0xFFFD || cp == 0xFFFE || cp == 0xFFFF) {
      out->append(kReplacement);
    } else {
      out->append(bytes + i, used);
    }
    i += used;
  }
}

bool structout_is_void_element(const char* name) {
  for (const char* element : kVoidElements) {
    if (text_ascii_iequal(name, element)) return true;
  }
  return false;
}

char* structout_serialize(const char* format, HashVar* hash, const char* option, size_t* length) {
  // The format words are matched by case, unlike the option: "json" is no known format and returns
  // null, with *length left as it was.
  bool json = format == nullptr || std::strcmp(format, "JSON") == 0;
  bool xml = format != nullptr && std::strcmp(format, "XML") == 0;
  bool html = format != nullptr && std::strcmp(format, "HTML") == 0;
  if (!json && !xml && !html) return nullptr;
  bool pretty = structout_is_pretty(option);
  rt::string out;
  out.reserve(kStructFirstOutput);
  if (json) {
    const TreeHolder tree(structout_tree_from_json_paths(hash));
    write_json(&out, tree->root, 0, pretty);
  } else {
    char command[kStructCommandBytes];
    std::snprintf(command, sizeof command, "SAVE%s", format);
    const TreeHolder tree(structout_tree_from_xml_paths(hash));
    check_document_roots(tree->root, html, command);
    for (const StructNode* child = tree->root->first_child; child; child = child->next_sibling) {
      write_xml(&out, child, 0, pretty, html, command);
    }
  }
  // The copy has one byte more for the terminating NUL, which *length does not count. The caller
  // owns it; serialize_document hands it to an owned_text.
  char* text = static_cast<char*>(mem_alloc(out.size() + 1));
  std::memcpy(text, out.data(), out.size());
  text[out.size()] = 0;
  *length = out.size();
  return text;
}

void structout_log_failure(const char* command, const char* path, int32_t line, const char* reason) {
  char text[kSafeFilePathBytes + 512];
  // Overlong text is cut to the buffer. The buffer is reused for the Japanese line, so the English
  // one must be appended first; only the English line carries the reason.
  std::snprintf(text, sizeof text, kSaveStructuredLogFailure, line, command ? command : "SAVE",
                path ? path : "", reason ? reason : "");
  append_log_line(kLogName, text);
  std::snprintf(text, sizeof text, kSaveStructuredLogFailureJapanese, line, command ? command : "SAVE",
                path ? path : "");
  append_log_line(kLogName, text);
}

namespace {

// One save as the driver's steps see it.
struct StructSave {
  // The pointers are borrowed from the arguments of cmd_save_structured, whose stack frame holds
  // this record for the whole save. It is initialised by position there, so the order of the
  // fields matters.
  const char* format;
  const char* hash_name;
  const char* option;
  int32_t log_flag;
  int32_t line;
  char command[kStructCommandBytes];
  HashVar* hash;
  rt::owned_text text;  // the document, once serialised
  size_t length;
};

bool check_source(SafeWrite* write, void* context) {
  auto* save = static_cast<StructSave*>(context);
  const char* hash_name = save->hash_name;
  save->hash = hash_name ? frame_find_hash(frame_find_hash_owner(hash_name), hash_name) : nullptr;
  if (save->hash == nullptr) raise_with(kSaveStructuredMsgHashNotFound, save->command);
  std::string_view p(write->given);
  // The test is on plain substrings: "a../b" is refused because it contains "../", while "a..b"
  // passes.
  if (p == ".." || p.find("../") != std::string_view::npos || p.find("/..") != std::string_view::npos) {
    raise_with(kSaveStructuredMsgParentPath, save->command);
  }
  return true;
}

// The document is serialised once its folders exist, before the temporary file does.
bool serialize_document(SafeWrite*, void* context) {
  auto* save = static_cast<StructSave*>(context);
  save->text.reset(structout_serialize(save->format, save->hash, save->option, &save->length));
  // Null comes back for an unknown format word; an ill-formed document has already been raised
  // inside the serialiser.
  if (save->text == nullptr) raise_with(kSaveStructuredMsgSerialize, save->command);
  return true;
}

bool write_text(SafeWrite* write, void* context) {
  const auto* save = static_cast<const StructSave*>(context);
  // Succeeds only when the full length was written, so a short write returns false. An empty
  // document does not touch the stream.
  return save->length == 0 ||
         iowatch_fwrite(save->text.get(), 1, save->length, write->stream, save->command, write->temp) == save->length;
}

// Every failure is fatal; the temporary file's log its line first when logging is on.
void report_failure(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const StructSave*>(context);
  const char* command = save->command;
  // Has to run before the raise in each case, because the raise does not return.
  auto log = [&](const char* reason) {
    if (save->log_flag) structout_log_failure(command, failure.path, save->line, reason);
  };
  switch (failure.stage) {
    case SafeStage::kLib:
      rt_raise_error(kSaveStructuredMsgLibDenied);
    case SafeStage::kReadLocked:
      rt_raise_error(kSaveStructuredMsgReadLocked);
    case SafeStage::kFolders:
      raise_with(kSaveStructuredMsgFolders, command, failure.reason[0] ? failure.reason : kSaveStructuredMsgDirectory);
    case SafeStage::kCreate:
    case SafeStage::kOpen:
      log(kSaveStructuredMsgLogOpen);
      raise_with(kSaveStructuredMsgOpenError, command);
    case SafeStage::kWrite:
      log(kSaveStructuredMsgLogWrite);
      raise_with(kSaveStructuredMsgWriteError, command);
    case SafeStage::kFlush:
    case SafeStage::kClose:
      log(kSaveStructuredMsgLogClose);
      raise_with(kSaveStructuredMsgCloseError, command);
    case SafeStage::kReplace:
      rt_raise_errorf(kSaveStructuredMsgReplaceError, std::strerror(failure.error));
    default:
      break;
  }
}

// The path is taken as given; the temporary file is reported under its own name (the
// path while it does not exist). The flush and the close run in the I/O watch.
const SafePolicy kStructPolicy = {
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kRefused,
    .folders = SafeFolders::kMake,
    .stream = true,
    .check = check_source,
    .prepare = serialize_document,
    .report = report_failure,
};

}  // namespace

void cmd_save_structured(const char* format, const char* path, const char* hash_name, const char* option,
                         int32_t log_flag, int32_t line) {
  if (path == nullptr) rt_raise_error(kSaveStructuredMsgPathResolve);
  if (path[0] == 0) rt_raise_error(kSaveStructuredMsgTempPath);
  StructSave save{format, hash_name, option, log_flag, line, "", nullptr, nullptr, 0};
  std::snprintf(save.command, sizeof save.command, "SAVE%s", format ? format : "JSON");
  // A copy for this call, because watch points into this call's own command buffer, which the
  // shared constant must not keep.
  SafePolicy policy = kStructPolicy;
  policy.watch = save.command;
  const rt::owned_text written(safe_write_file(path, policy, write_text, &save));
}

void cmd_save_structured_by_index(const char* format, int32_t n, const char* hash_name, const char* option,
                                  int32_t log_flag, int32_t line) {
  int32_t index = 0;
  char reason[256] = "";
  // The resolver may fail without giving a reason, and a general text then takes its place.
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) {
    raise_with(kSaveStructuredMsgBadTarget, reason[0] ? reason : kSaveStructuredMsgCliTarget);
  }
  if (index == 0) rt_raise_error(kSaveStructuredMsgStdout);
  cmd_save_structured(format, rt_argument_path(index), hash_name, option, log_flag, line);
}
