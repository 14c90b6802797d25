// READJSON: input selection, the recursive-descent parser that stores every value under its
// path as soon as it is read, and the dispatch of the structured readers by format word.
// The parser bounds its nesting, so deep input cannot exhaust the machine stack.
#include "runtime/docread/readjson.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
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

namespace {


// The parser's state: the text position, the path of the value being read (kept in one
// buffer that grows and shrinks with the nesting) and the first failure.
class JsonParser {
 public:
  JsonParser(HashVar* hash, const char* text, int32_t base) : hash_(hash), p_(text), base_(base) {
    strbuf_init(&string_);
  }
  ~JsonParser() { mem_free(string_.data); }

  const char* run() {
    skip_space();
    if (!value(0)) return error_;
    skip_space();
    if (*p_ != 0) return kReadStructuredMsgJsonTrailing;
    return nullptr;
  }

 private:
  HashVar* hash_;
  const char* p_;
  int32_t base_;
  char path_[kStructuredPathMax];
  size_t path_length_ = 0;
  StrBuf string_;
  // The key of a special segment; a member, not a local, so that no level of the recursion
  // carries a path-sized buffer on the stack.
  char key_[kStructuredPathMax];
  rt::string name_;  // the member name being pushed, escaped
  const char* error_ = nullptr;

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

  HashEntry* entry(const char* key) {
    HashEntry* e = hash_find_entry(hash_, key);
    return e != nullptr ? e : hash_new_entry(hash_, key);
  }

  bool store_text(const char* special, const char* text, uint64_t length) {
    if (!special_key(special, key_)) return false;
    hash_value_set_text(&entry(key_)->value, text, length, kHashBytes);
    return true;
  }

  bool store_type(const char* type) { return store_text("#type", type, std::strlen(type)); }

  bool store_number(const char* special, double number) {
    if (!special_key(special, key_)) return false;
    hash_value_set_number(&entry(key_)->value, number);
    return true;
  }

  // The value itself: at the path, or "#value" at the root.
  bool store_scalar_number(double number) {
    if (path_length_ == 0) return store_number("#value", number);
    hash_value_set_number(&entry(path_)->value, number);
    return true;
  }

  bool store_scalar_text(const char* text, uint64_t length) {
    if (path_length_ == 0) return store_text("#value", text, length);
    hash_value_set_text(&entry(path_)->value, text, length, kHashBytes);
    return true;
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

  bool value(int32_t depth) {
    char c = *p_;
    if (c == '{') return object(depth + 1);
    if (c == '[') return array(depth + 1);
    if (c == '"') {
      if (!string()) return false;
      if (!store_type("string")) return false;
      return store_scalar_text(string_.data ? string_.data : "", string_.length);
    }
    if (std::strncmp(p_, "true", 4) == 0 || std::strncmp(p_, "false", 5) == 0) {
      bool truth = c == 't';
      p_ += truth ? 4 : 5;
      if (!store_type("boolean")) return false;
      return store_scalar_number(truth ? -1.0 : 0.0);
    }
    if (std::strncmp(p_, "null", 4) == 0) {
      p_ += 4;
      if (!store_type("null")) return false;
      return store_scalar_number(rt_null_value());
    }
    char* end = nullptr;
    double number = plat_strtod_c(p_, &end);
    if (end == p_ || end == nullptr) return fail(kReadStructuredMsgJsonInvalidValue);
    p_ = end;
    if (!store_type("number")) return false;
    return store_scalar_number(number);
  }

  bool object(int32_t depth) {
    if (depth > kJsonMaxNesting) return fail(kReadStructuredMsgJsonNesting);
    ++p_;
    if (!store_type("object")) return false;
    skip_space();
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    size_t saved = path_length_;
    for (;;) {
      skip_space();
      if (*p_ == 0) return fail(kReadStructuredMsgJsonUnterminatedObject);
      if (*p_ != '"') return fail(kReadStructuredMsgJsonKeyNotString);
      if (!string()) return false;
      if (!push_member(string_.data ? string_.data : "", string_.length)) return false;
      skip_space();
      if (*p_ != ':') return fail(kReadStructuredMsgJsonExpectedColon);
      ++p_;
      skip_space();
      if (!value(depth)) return false;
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

  bool array(int32_t depth) {
    if (depth > kJsonMaxNesting) return fail(kReadStructuredMsgJsonNesting);
    ++p_;
    if (!store_type("array")) return false;
    skip_space();
    int64_t count = 0;
    if (*p_ != ']') {
      size_t saved = path_length_;
      for (;;) {
        skip_space();
        if (*p_ == 0) return fail(kReadStructuredMsgJsonUnterminatedArray);
        if (!push_index(base_ + count)) return false;
        if (!value(depth)) return false;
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

  // Reads a string at p_ into string_ (its bytes replaced).
  bool string() {
    if (*p_ != '"') return fail(kReadStructuredMsgJsonExpectedString);
    ++p_;
    string_.length = 0;
    if (string_.data) string_.data[0] = 0;
    for (;;) {
      const char* run = p_;
      while (*p_ != 0 && *p_ != '"' && *p_ != '\\') ++p_;
      strbuf_append(&string_, run, static_cast<uint64_t>(p_ - run));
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
  HashVar* hash = hash_get_or_create(frame_find_hash_owner(target), target);
  hash_clear(hash);
  if (const char* message = json_parse_into(hash, text, opt_struct_base())) rt_raise_error(message);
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
