// The XML/HTML tokenizer: comments, CDATA, declarations, end tags that close up to their
// element, start tags with their attributes, and text pieces joined per element in one
// builder that is stored when the element closes. Keys go straight into the staging hash.
#include "runtime/docread/readxml.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/input_decoding.h"
#include "runtime/docread/input_decoding_messages.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readjson.h"
#include "runtime/docread/readstructured_messages.h"
#include "runtime/docwrite/struct_keys.h"

namespace {


// Name bytes: ASCII letters and digits, '_', '-', ':', '.', and every byte of a multi-byte
// UTF-8 character, so names in any script are read whole.
bool is_name_byte(unsigned char c) {
  return ascii_is_alnum(c) || c == '_' || c == '-' || c == ':' || c == '.' || c >= 0x80;
}

// Reads a name at p (before end); its length, 0 when there is none or it is too long. The
// name is copied into out (lower-cased in HTML mode).
size_t read_name(const char* p, const char* end, bool html, char* out) {
  size_t n = 0;
  while (p + n < end && is_name_byte(static_cast<unsigned char>(p[n]))) {
    // The limit is tested before the byte is stored, so a 255-byte name still fits and a 256th
    // name byte makes the result 0. out has no terminator in that case, so callers must look at
    // the length before they read it.
    if (n >= kXmlMaxNameBytes) return 0;
    out[n] = html ? ascii_lower(p[n]) : p[n];
    ++n;
  }
  out[n] = 0;
  return n;
}

// One element whose end tag has not come yet. name is kept as read, for matching end tags, while
// path is the escaped prefix of the element's own keys. text_entry is held while other keys are
// added, so it relies on entries staying where they are.
struct OpenElement {
  rt::string name;
  rt::string path;
  rt::map<rt::string, int64_t> child_counts;
  HashEntry* text_entry = nullptr;  // "#text" of the element, once it has text
  rt::string text;                  // its text so far (the stored text included)
};

class XmlParser {
 public:
  XmlParser(HashVar* hash, const char* text, bool html, int32_t base)
      : hash_(hash), p_(text), end_(text + std::strlen(text)), html_(html), base_(base) {}

  const char* run() {
    const char* message = parse();
    // Elements still open are dropped; their text so far is kept.
    while (!stack_.empty()) close_top();
    return message;
  }

 private:
  HashVar* hash_;
  const char* p_;
  const char* end_;
  bool html_;
  int32_t base_;
  rt::vector<OpenElement> stack_;
  // Scratch for decoded text and attribute values; its bytes last until the next
  // decode_into_piece.
  StrBuf piece_{};

  HashEntry* entry(const rt::string& key) {
    HashEntry* e = hash_find_entry(hash_, key.c_str());
    return e != nullptr ? e : hash_new_entry(hash_, key.c_str());
  }

  bool fits(const rt::string& key) const { return key.size() < kStructuredPathMax; }

  // The joined text reaches the hash here, once, so an element has to leave the stack through this
  // method or its stored text misses what was appended.
  void close_top() {
    OpenElement& top = stack_.back();
    if (top.text_entry != nullptr) {
      hash_value_set_text(&top.text_entry->value, top.text.data(), top.text.size(), kHashBytes);
    }
    stack_.pop_back();
  }

  const char* append_text(const char* bytes, size_t length) {
    if (length == 0 || stack_.empty()) return nullptr;
    OpenElement& top = stack_.back();
    if (top.text_entry == nullptr) {
      rt::string key = top.path + ".#text";
      if (!fits(key)) return kReadStructuredMsgPathTooLong;
      top.text_entry = entry(key);
      const HashValue& v = top.text_entry->value;
      // An entry that already has text is continued. Two top-level a elements with the texts x and
      // y both use the key a.#text: the second starts from x and stores xy.
      if (v.type == kHashText || v.type == kHashBytes) {
        top.text.assign(v.bytes, v.length);
      } else {
        hash_value_set_text(&top.text_entry->value, "", 0, kHashBytes);
      }
    }
    // Text on both sides of a child is joined: a p holding "a", a child b with "c", then "d"
    // stores "ad" for p and "c" for b.
    top.text.append(bytes, length);
    return nullptr;
  }

  // Decodes the references of [from, to) into piece_: numeric ones and the five XML names.
  void decode_into_piece(const char* from, const char* to) {
    piece_.length = 0;
    if (piece_.data) piece_.data[0] = 0;
    const char* run = from;
    for (const char* q = from; q < to;) {
      if (*q != '&') {
        ++q;
        continue;
      }
      strbuf_append(&piece_, run, static_cast<uint64_t>(q - run));
      size_t used = 0;
      // Letter case counts and no other names pass, so &nbsp; and &AMP; stay as written, in HTML
      // mode too.
      bool named = std::strncmp(q, "&amp;", 5) == 0 || std::strncmp(q, "&lt;", 4) == 0 ||
                   std::strncmp(q, "&gt;", 4) == 0 || std::strncmp(q, "&quot;", 6) == 0 ||
                   std::strncmp(q, "&apos;", 6) == 0;
      // A reference never runs past the piece: the piece ends at '<', which no reference holds.
      if ((q[1] == '#' || named) && decode_html_entity(q, &used, &piece_)) {
        q += used;
      } else {
        // An ampersand that starts no decoded reference is kept as text and the scan goes on right
        // behind it, so "a&b" stays "a&b".
        strbuf_push_char(&piece_, '&');
        ++q;
      }
      run = q;
    }
    strbuf_append(&piece_, run, static_cast<uint64_t>(to - run));
  }

  const char* text_piece(const char* from, const char* to) {
    if (stack_.empty()) return nullptr;
    // Blank is judged on the raw bytes, so a numeric reference to a space still counts as text in
    // HTML mode. XML mode keeps blank text, line breaks between children included.
    if (html_) {
      bool blank = true;
      for (const char* q = from; q < to && blank; ++q) blank = ascii_is_space(*q);
      if (blank) return nullptr;
    }
    decode_into_piece(from, to);
    return append_text(piece_.data ? piece_.data : "", piece_.length);
  }

  const char* attributes(const char* q, const char* tag_end, const rt::string& path) {
    char name[kXmlMaxNameBytes + 2];
    // A name without "=" yields no key, and a byte that starts no name ends the list; the keys
    // written before it stay.
    while (q < tag_end && *q != '>' && *q != '/') {
      while (q < tag_end && ascii_is_space(*q)) ++q;
      if (q >= tag_end || *q == '/') break;
      size_t n = read_name(q, tag_end, html_, name);
      if (n == 0) break;
      q += n;
      while (q < tag_end && ascii_is_space(*q)) ++q;
      if (q >= tag_end || *q != '=') continue;
      ++q;
      while (q < tag_end && ascii_is_space(*q)) ++q;
      const char* value = q;
      const char* value_end;
      if (q < tag_end && (*q == '"' || *q == '\'')) {
        char quote = *q++;
        value = q;
        while (q < tag_end && *q != quote) ++q;
        value_end = q;
        if (q < tag_end) ++q;
      } else {
        while (q < tag_end && !ascii_is_space(*q) && *q != '>' && *q != '/') ++q;
        value_end = q;
      }
      rt::string key = path + ".@";
      struct_key_append_name(&key, name);
      // The second test is the stricter one just for escaped names under four bytes: the name x
      // adds three bytes to the path, yet the path must still leave more than six.
      if (!fits(key) || path.size() + 6 >= kStructuredPathMax) return kReadStructuredMsgPathTooLong;
      decode_into_piece(value, value_end);
      hash_value_set_text(&entry(key)->value, piece_.data ? piece_.data : "", piece_.length, kHashBytes);
    }
    return nullptr;
  }

  const char* start_tag(const char* tag_end) {
    char name[kXmlMaxNameBytes + 2];
    const char* q = p_ + 1;
    size_t n = read_name(q, tag_end, html_, name);
    // The position moves past the tag before any return, so a tag without a usable name is skipped
    // and parse still advances.
    p_ = tag_end + 1;
    if (n == 0) return nullptr;
    const char* last = tag_end - 1;
    while (last > q && ascii_is_space(*last)) --last;
    bool self_closing = *last == '/' || (html_ && is_void_html_element(name));
    // Keys hold the name as the layout escapes it (a name may hold ".").
    rt::string path;
    if (stack_.empty()) {
      struct_key_append_name(&path, name);
    } else {
      OpenElement& parent = stack_.back();
      rt::string base_path = parent.path + ".";
      struct_key_append_name(&base_path, name);
      // k counts from 1 and base_ shifts it: the second b under the root a has k 2, so a.b.#count
      // is 2 and its path is a.b[1] with base 0 or a.b[2] with base 1. The root itself gets no
      // index, so roots of the same name share their keys.
      int64_t k = ++parent.child_counts[rt::string(name)];
      rt::string count_key = base_path + ".#count";
      if (!fits(count_key)) return kReadStructuredMsgPathTooLong;
      hash_value_set_number(&entry(count_key)->value, static_cast<double>(k));
      char index[32];
      std::snprintf(index, sizeof index, "[%lld]", static_cast<long long>(base_ + k - 1));
      path = base_path + index;
    }
    rt::string type_key = path + ".#type";
    if (!fits(type_key)) return kReadStructuredMsgPathTooLong;
    hash_value_set_text(&entry(type_key)->value, "element", 7, kHashBytes);
    if (const char* message = attributes(q + n, tag_end, path)) return message;
    if (self_closing) return nullptr;
    // Tested just for elements that stay open: with 256 open, a self-closing child still passes,
    // and the next one that would be pushed stops the read.
    if (stack_.size() >= static_cast<size_t>(kXmlMaxOpenElements)) return kReadStructuredMsgXmlNesting;
    stack_.emplace_back();
    stack_.back().name = name;
    stack_.back().path = std::move(path);
    return nullptr;
  }

  void end_tag(const char* tag_end) {
    char name[kXmlMaxNameBytes + 2];
    size_t n = read_name(p_ + 2, tag_end, html_, name);
    p_ = tag_end + 1;
    if (n == 0) return;
    // Finds the innermost open element of that name. With a, b and c open, an end tag for b gives
    // match 2 and keep 1, so c and b close and a stays. When no name matches, keep is 0 and the
    // whole stack closes.
    size_t match = stack_.size();
    while (match > 0 && stack_[match - 1].name != name) --match;
    size_t keep = match == 0 ? 0 : match - 1;
    while (stack_.size() > keep) close_top();
  }

  const char* parse() {
    while (p_ < end_) {
      if (*p_ != '<') {
        const char* next = static_cast<const char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
        if (next == nullptr) next = end_;
        if (const char* message = text_piece(p_, next)) return message;
        p_ = next;
        continue;
      }
      // Comments and CDATA are tested ahead of the "!" branch, which would otherwise take them as
      // declarations. A comment without its end takes the rest of the text.
      if (std::strncmp(p_, "<!--", 4) == 0) {
        const char* close = std::strstr(p_ + 4, "-->");
        p_ = close ? close + 3 : end_;
      } else if (std::strncmp(p_, "<![CDATA[", 9) == 0) {
        const char* close = std::strstr(p_ + 9, "]]>");
        if (close == nullptr) {
          p_ = end_;
        } else {
          // These bytes bypass text_piece, so references in them stay as written and blank content
          // is kept in HTML mode.
          if (const char* message = append_text(p_ + 9, static_cast<size_t>(close - (p_ + 9)))) return message;
          p_ = close + 3;
        }
      } else if (p_[1] == '?' || p_[1] == '!') {
        const char* close = find_tag_end_quoted(p_ + 1, end_);
        p_ = close ? close + 1 : end_;
      } else {
        const char* tag_end = find_tag_end_quoted(p_ + 1, end_);
        if (tag_end == nullptr) return nullptr;
        if (p_[1] == '/') {
          end_tag(tag_end);
        } else if (const char* message = start_tag(tag_end)) {
          return message;
        }
      }
    }
    return nullptr;
  }

 public:
  ~XmlParser() { mem_free(piece_.data); }
};

}  // namespace

const char* xml_parse_into(HashVar* hash, const char* text, bool html, int32_t base) {
  XmlParser parser(hash, text ? text : "", html, base);
  return parser.run();
}

void xml_parse_into_staging(const char* target, const char* text, bool html) {
  HashVar* staging = read_tx_staging_hash(target);
  hash_clear(staging);
  // The message is raised after xml_parse_into has returned, so the parser and its buffer are
  // already gone.
  if (const char* message = xml_parse_into(staging, text, html, opt_struct_base())) rt_raise_error(message);
}

char* read_xml_html_input(const char* text) {
  if (text == nullptr) rt_raise_error(kReadStructuredMsgXmlNullArgument);
  size_t length = std::strlen(text);
  if (length > kXmlMaxInputBytes) rt_raise_error(kReadStructuredMsgXmlInputTooLarge);
  char* copy = static_cast<char*>(read_tx_alloc(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

void xml_read_document(const char* target, bool html, const char* input, const char* mode, int32_t n,
                       const char* encoding) {
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  if (read_word_is(mode, "index")) {
    bytes = read_stream_64m(open_structured_input(n), false, &count);
  } else if (read_word_is(mode, "path")) {
    resolve_input_path(input);
    FILE* stream = file_open_utf8(input, "rb");
    if (stream == nullptr) rt_raise_error(kDecodeMsgOpen);
    bytes = read_stream_64m(stream, true, &count);
  } else {
    const char* s = input ? input : "";
    while (ascii_is_space(*s)) ++s;
    // A name that does not open is no error in this mode: the name itself is parsed as the
    // document and, having no element, yields no keys.
    FILE* stream = *s == '<' ? nullptr : file_open_utf8(input ? input : "", "rb");
    if (stream != nullptr) {
      bytes = read_stream_64m(stream, true, &count);
    } else {
      bytes = reinterpret_cast<const uint8_t*>(input ? input : "");
      count = std::strlen(reinterpret_cast<const char*>(bytes));
    }
  }
  char* text = xml_decode_input_to_utf8(bytes, count, encoding, html ? kScanHtml : kScanXml);
  xml_parse_into_staging(target, text, html);
  // The commit comes last, so a failure raised while decoding or parsing leaves the staged keys
  // uncommitted.
  read_tx_commit();
}
