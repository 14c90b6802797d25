// READJSON: input selection, the recursive-descent parser that stores every value under its
// path as soon as it is read, and the dispatch of the structured readers by format word.
// The parser bounds its nesting, so deep input cannot exhaust the machine stack.
#include "runtime/docread/readjson.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/values.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readstructured_messages.h"
#include "runtime/docread/readtext.h"
#include "runtime/docread/readxml.h"
#include "runtime/docwrite/struct_keys.h"
#include "runtime/io/input_sources.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/text/utf8_clean.h"

namespace {


// The parser's state: the text position, the path of the value being read (kept in one
// buffer that grows and shrinks with the nesting) and the first failure.
//
// Every key of one document is new to the hash except where an object repeats a member
// name, so stores always make a new entry and no key is looked up. A repeated member's
// earlier value goes whole: its entries lose their values (they are swept out of the hash
// in one pass at the end) except its "#type" entry, which the new value's type reuses so
// the member keeps its first place, and the entry of a scalar, which a new scalar reuses.
// A value's entries are one run of the hash's insertion list, so each repeat walks only
// the entries of the value it replaces, and a walk steps over a run an earlier repeat
// inside it already emptied: the work stays linear in the keys, with one ordered map of
// member names per open object.
class JsonParser {
 public:
  JsonParser(HashVar* hash, const char* text, int32_t base)
      : hash_(hash), p_(text), end_(text + std::strlen(text)), base_(base) {
    strbuf_init(&string_);
  }
  ~JsonParser() { mem_free(string_.data); }

  const char* run() {
    const char* message = parse();
    if (emptied_) hash_drop_unset_entries(hash_);
    return message;
  }

 private:
  // The entries of a member's value: its "#type" entry, the entry of a scalar value (none
  // for an object or array), and the rest, which a repeat of the member removes: from
  // newest along the insertion list up to stop (not included).
  struct MemberSpan {
    HashEntry* type;
    HashEntry* scalar;
    HashEntry* newest;
    HashEntry* stop;
  };
  // The entries a value stored its type and its scalar in.
  struct ValueEntries {
    HashEntry* type = nullptr;
    HashEntry* scalar = nullptr;
  };

  HashVar* hash_;
  const char* p_;
  const char* end_;
  int32_t base_;
  char path_[kStructuredPathMax];
  size_t path_length_ = 0;
  StrBuf string_;
  // The key of a special segment; a member, not a local, so that no level of the recursion
  // carries a path-sized buffer on the stack.
  char key_[kStructuredPathMax];
  rt::string name_;  // the member name being pushed, escaped
  const char* error_ = nullptr;
  // The entries of a repeated member that its new value's type and scalar are stored in,
  // or none.
  HashEntry* reuse_type_ = nullptr;
  HashEntry* reuse_scalar_ = nullptr;
  // For the newest entry of each emptied run, the entry the run stops at.
  rt::map<HashEntry*, HashEntry*> emptied_runs_;
  bool emptied_ = false;

  const char* parse() {
    skip_space();
    ValueEntries root;
    if (!value(0, &root)) return error_;
    skip_space();
    if (*p_ != 0) return kReadStructuredMsgJsonTrailing;
    return nullptr;
  }

  bool fail(const char* message) {
    error_ = message;
    return false;
  }

  void skip_space() {
    while (ascii_is_space(*p_)) ++p_;
  }

  // The key of a special segment at the current path: "#type" alone at the root.
  bool special_key(const char* special, char* key) {
    size_t n = std::strlen(special);
    if (path_length_ == 0) {
      std::memcpy(key, special, n + 1);
      return true;
    }
    if (path_length_ + 1 + n >= kStructuredPathMax) return fail(kReadStructuredMsgPathTooLong);
    std::memcpy(key, path_, path_length_);
    key[path_length_] = '.';
    std::memcpy(key + path_length_ + 1, special, n + 1);
    return true;
  }

  HashEntry* entry(const char* key) { return hash_new_entry(hash_, key); }

  bool store_text(const char* special, const char* text, uint64_t length) {
    if (!special_key(special, key_)) return false;
    hash_value_set_text(&entry(key_)->value, text, length, kHashBytes);
    return true;
  }

  // Stores the value's "#type" and notes its entry.
  bool store_type(const char* type, ValueEntries* entries) {
    HashEntry* e = reuse_type_;
    reuse_type_ = nullptr;
    if (e == nullptr) {
      if (!special_key("#type", key_)) return false;
      e = entry(key_);
    }
    hash_value_set_text(&e->value, type, std::strlen(type), kHashBytes);
    entries->type = e;
    return true;
  }

  bool store_number(const char* special, double number) {
    if (!special_key(special, key_)) return false;
    hash_value_set_number(&entry(key_)->value, number);
    return true;
  }

  // The entry of a scalar at the path (a repeated member's old one when there is one), or
  // none at the root, whose scalar is "#value".
  HashEntry* scalar_entry(ValueEntries* entries) {
    if (path_length_ == 0) return nullptr;
    HashEntry* e = reuse_scalar_ != nullptr ? reuse_scalar_ : entry(path_);
    reuse_scalar_ = nullptr;
    entries->scalar = e;
    return e;
  }

  // The value itself: at the path, or "#value" at the root.
  bool store_scalar_number(double number, ValueEntries* entries) {
    HashEntry* e = scalar_entry(entries);
    if (e == nullptr) return store_number("#value", number);
    hash_value_set_number(&e->value, number);
    return true;
  }

  bool store_scalar_text(const char* text, uint64_t length, ValueEntries* entries) {
    HashEntry* e = scalar_entry(entries);
    if (e == nullptr) return store_text("#value", text, length);
    hash_value_set_text(&e->value, text, length, kHashBytes);
    return true;
  }

  void empty_entry(HashEntry* e) {
    hash_value_clear(&e->value);
    e->value.type = kHashUnset;
    emptied_ = true;
  }

  // An object or array replacing a scalar member leaves the scalar's entry unused.
  void drop_reused_scalar() {
    if (reuse_scalar_ != nullptr) empty_entry(reuse_scalar_);
    reuse_scalar_ = nullptr;
  }

  // Takes the values of the entries from newest up to stop; a run emptied before is
  // stepped over whole. The emptied entries leave the hash when the parse ends.
  void empty_run(HashEntry* newest, HashEntry* stop) {
    if (newest == stop) return;
    for (HashEntry* e = newest; e != nullptr && e != stop;) {
      auto run = emptied_runs_.find(e);
      if (run != emptied_runs_.end()) {
        e = run->second;
        continue;
      }
      HashEntry* older = e->next;
      empty_entry(e);
      e = older;
    }
    emptied_runs_[newest] = stop;
  }

  // Appends ".name" (the name alone at the root) or "[index]" to the path; the name as the
  // layout escapes it, so that no name reads as a separator, an index or a special segment.
  bool push_member(const char* name, size_t length) {
    name_.clear();
    struct_key_append_name(&name_, std::string_view(name, length));
    size_t dot = path_length_ == 0 ? 0 : 1;
    if (path_length_ + dot + name_.size() >= kStructuredPathMax) return fail(kReadStructuredMsgPathTooLong);
    if (dot) path_[path_length_] = '.';
    std::memcpy(path_ + path_length_ + dot, name_.data(), name_.size());
    path_length_ += dot + name_.size();
    path_[path_length_] = 0;
    return true;
  }

  bool push_index(int64_t index) {
    char item[32];
    int n = std::snprintf(item, sizeof item, "[%lld]", static_cast<long long>(index));
    if (path_length_ + static_cast<size_t>(n) >= kStructuredPathMax) return fail(kReadStructuredMsgPathTooLong);
    std::memcpy(path_ + path_length_, item, static_cast<size_t>(n) + 1);
    path_length_ += static_cast<size_t>(n);
    return true;
  }

  void pop_to(size_t length) {
    path_length_ = length;
    path_[length] = 0;
  }

  bool value(int32_t depth, ValueEntries* entries) {
    char c = *p_;
    if (c == '{') return object(depth + 1, entries);
    if (c == '[') return array(depth + 1, entries);
    if (c == '"') {
      if (!string()) return false;
      if (!store_type("string", entries)) return false;
      return store_scalar_text(string_.data ? string_.data : "", string_.length, entries);
    }
    if (std::strncmp(p_, "true", 4) == 0 || std::strncmp(p_, "false", 5) == 0) {
      bool truth = c == 't';
      p_ += truth ? 4 : 5;
      if (!store_type("boolean", entries)) return false;
      return store_scalar_number(truth ? -1.0 : 0.0, entries);
    }
    if (std::strncmp(p_, "null", 4) == 0) {
      p_ += 4;
      if (!store_type("null", entries)) return false;
      return store_scalar_number(rt_null_value(), entries);
    }
    char* end = nullptr;
    double number = plat_strtod_c(p_, &end);
    if (end == p_ || end == nullptr) return fail(kReadStructuredMsgJsonInvalidValue);
    // A NaN form ("nan") would be the NULL number: no number the document could mean.
    // An overflowing number stays the infinity of its sign.
    if (std::isnan(number)) return fail(kReadStructuredMsgJsonInvalidValue);
    p_ = end;
    if (!store_type("number", entries)) return false;
    return store_scalar_number(number, entries);
  }

  bool object(int32_t depth, ValueEntries* entries) {
    if (depth > kJsonMaxNesting) return fail(kReadStructuredMsgJsonNesting);
    ++p_;
    if (!store_type("object", entries)) return false;
    drop_reused_scalar();
    skip_space();
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    // Member spans by the key of the member's "#type" entry, which lives as long as the
    // object is open.
    rt::map<std::string_view, MemberSpan> members;
    size_t saved = path_length_;
    for (;;) {
      skip_space();
      if (*p_ == 0) return fail(kReadStructuredMsgJsonUnterminatedObject);
      if (*p_ != '"') return fail(kReadStructuredMsgJsonKeyNotString);
      if (!string()) return false;
      if (!push_member(string_.data ? string_.data : "", string_.length)) return false;
      if (!special_key("#type", key_)) return false;
      auto seen = members.find(std::string_view(key_));
      if (seen != members.end()) {
        empty_run(seen->second.newest, seen->second.stop);
        reuse_type_ = seen->second.type;
        reuse_scalar_ = seen->second.scalar;
      }
      HashEntry* before = hash_->entries;
      skip_space();
      if (*p_ != ':') return fail(kReadStructuredMsgJsonExpectedColon);
      ++p_;
      skip_space();
      ValueEntries stored;
      if (!value(depth, &stored)) return false;
      // The run stops at the type entry the value made, or before the value when the type
      // entry is the repeated member's own; a scalar's run is empty (its entries are the
      // type and the scalar).
      bool repeated = seen != members.end();
      HashEntry* stop = repeated ? before : stored.type;
      MemberSpan span{stored.type, stored.scalar, stored.scalar != nullptr ? stop : hash_->entries, stop};
      if (repeated) {
        seen->second = span;
      } else {
        members.emplace(std::string_view(stored.type->key), span);
      }
      pop_to(saved);
      skip_space();
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      return fail(kReadStructuredMsgJsonExpectedCommaBrace);
    }
  }

  bool array(int32_t depth, ValueEntries* entries) {
    if (depth > kJsonMaxNesting) return fail(kReadStructuredMsgJsonNesting);
    ++p_;
    if (!store_type("array", entries)) return false;
    drop_reused_scalar();
    skip_space();
    int64_t count = 0;
    if (*p_ != ']') {
      size_t saved = path_length_;
      for (;;) {
        skip_space();
        if (*p_ == 0) return fail(kReadStructuredMsgJsonUnterminatedArray);
        if (!push_index(base_ + count)) return false;
        ValueEntries item;
        if (!value(depth, &item)) return false;
        pop_to(saved);
        ++count;
        skip_space();
        if (*p_ == ',') {
          ++p_;
          continue;
        }
        if (*p_ == ']') break;
        return fail(kReadStructuredMsgJsonExpectedCommaBracket);
      }
    }
    ++p_;
    return store_number("#count", static_cast<double>(count));
  }

  // Appends the bytes from p_ up to the next '"', '\\' or end of text, every ill-formed
  // UTF-8 sequence as U+FFFD (the maximal ill-formed subsequence each), so that only
  // well-formed UTF-8 enters a text.
  void copy_run() {
    const char* run = p_;
    for (;;) {
      unsigned char b = static_cast<unsigned char>(*p_);
      if (b == 0 || b == '"' || b == '\\') break;
      if (b < 0x80) {
        ++p_;
        continue;
      }
      size_t used = 1;
      bool ill_formed = false;
      utf8_clean_next(p_, static_cast<size_t>(end_ - p_), &used, &ill_formed);
      if (ill_formed) {
        strbuf_append(&string_, run, static_cast<uint64_t>(p_ - run));
        strbuf_push_utf8(&string_, kReplacementCharacter);
        p_ += used;
        run = p_;
      } else {
        p_ += used;
      }
    }
    strbuf_append(&string_, run, static_cast<uint64_t>(p_ - run));
  }

  // Reads a string at p_ into string_ (its bytes replaced).
  bool string() {
    if (*p_ != '"') return fail(kReadStructuredMsgJsonExpectedString);
    ++p_;
    string_.length = 0;
    if (string_.data) string_.data[0] = 0;
    for (;;) {
      copy_run();
      if (*p_ == 0) return fail(kReadStructuredMsgJsonUnterminatedString);
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      ++p_;  // the backslash
      char e = *p_;
      if (e == 0) return fail(kReadStructuredMsgJsonInvalidEscape);
      ++p_;
      switch (e) {
        case '"': strbuf_push_char(&string_, '"'); break;
        case '\\': strbuf_push_char(&string_, '\\'); break;
        case '/': strbuf_push_char(&string_, '/'); break;
        case 'b': strbuf_push_char(&string_, '\b'); break;
        case 'f': strbuf_push_char(&string_, '\f'); break;
        case 'n': strbuf_push_char(&string_, '\n'); break;
        case 'r': strbuf_push_char(&string_, '\r'); break;
        case 't': strbuf_push_char(&string_, '\t'); break;
        case 'u': {
          uint32_t unit = 0;
          if (!hex4(p_, &unit)) return fail(kReadStructuredMsgJsonInvalidUnicodeEscape);
          p_ += 4;
          uint32_t low = 0;
          if (unit >= 0xD800 && unit <= 0xDBFF && p_[0] == '\\' && p_[1] == 'u' && hex4(p_ + 2, &low) &&
              low >= 0xDC00 && low <= 0xDFFF) {
            p_ += 6;
            unit = 0x10000 + (unit - 0xD800) * 1024 + (low - 0xDC00);
          } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A surrogate without its partner is no character; its UTF-8 form would be
            // ill-formed.
            unit = kReplacementCharacter;
          }
          // U+0000 is kept: values hold their byte length, names escape it.
          strbuf_push_utf8(&string_, unit);
          break;
        }
        default: return fail(kReadStructuredMsgJsonUnsupportedEscape);
      }
    }
  }

  static bool hex4(const char* s, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      int d = ascii_hex_value(s[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
  }
};

bool starts_with_word(const char* s, const char* word) { return std::strncmp(s, word, std::strlen(word)) == 0; }

// The whole file as a new tracked text, or none when it cannot be opened or its size is not
// a non-negative 32-bit value. The path is not registered as read.
char* read_file_text(const char* path) {
  FILE* f = file_open_utf8(path, "rb");
  if (f == nullptr) return nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || size > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  char* text = static_cast<char*>(mem_alloc(static_cast<size_t>(size) + 1));
  size_t got = size > 0 ? std::fread(text, 1, static_cast<size_t>(size), f) : 0;
  std::fclose(f);
  text[got] = 0;
  return text;
}

}  // namespace

const char* json_parse_into(HashVar* hash, const char* text, int32_t base) {
  JsonParser parser(hash, text ? text : "", base);
  return parser.run();
}

void json_read_into_hash(const char* target, const char* text) {
  read_tx_begin();
  HashVar* staging = read_tx_staging_hash(target);
  hash_clear(staging);
  if (const char* message = json_parse_into(staging, text, opt_struct_base())) rt_raise_error(message);
  read_tx_commit();
}

char* json_select_input(const char* input, const char* mode, bool has_format_word) {
  if (input == nullptr) input = "";
  if (mode != nullptr && std::strcmp(mode, "path") == 0) return readtext_path_plain(input);
  const char* s = input;
  while (ascii_is_space(*s)) ++s;
  char c = *s;
  if (c == '{' || c == '[' || c == '"' || c == '-' || ascii_is_digit(c) || starts_with_word(s, "true") ||
      starts_with_word(s, "false") || starts_with_word(s, "null") || (!has_format_word && c == '<')) {
    return mem_strdup(input);
  }
  if (char* file_text = read_file_text(input)) return file_text;
  return mem_strdup(input);
}

void cmd_read_structured(const char* target, const char* format, const char* input, const char* mode) {
  if (format == nullptr || read_word_is(format, "JSON")) {
    const rt::owned_text text(json_select_input(input, mode, format != nullptr));
    json_read_into_hash(target, text.get());
    return;
  }
  bool html = read_word_is(format, "HTML");
  if (!html && !read_word_is(format, "XML")) rt_raise_error(kReadStructuredMsgUnsupportedFormat);
  read_tx_begin();
  char* copy = read_xml_html_input(input);
  xml_read_document(target, html, copy, mode, -1, "");
}

void cmd_read_structured_by_index(const char* target, const char* format, int32_t n) {
  bool html = read_word_is(format, "HTML");
  if (read_word_is(format, "XML") || html) {
    read_tx_begin();
    xml_read_document(target, html, nullptr, "index", n, "");
    return;
  }
  const rt::owned_text text(input_read_source_text(n));
  if (format != nullptr && !read_word_is(format, "JSON")) rt_raise_error(kReadStructuredMsgUnsupportedFormat);
  json_read_into_hash(target, text.get());
}
