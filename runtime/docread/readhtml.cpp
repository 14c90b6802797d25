// READHTML and READHTMLTEXT over the raw text: the tag vocabulary (ends, names, attribute
// values, raw-text and block elements), the end-tag search with depth, the selector test,
// the one-pass scan that stages matches, and the page-to-text conversion.
#include "runtime/docread/readhtml.h"

#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/read_tx_messages.h"
#include "runtime/docread/readhtml_messages.h"
#include "runtime/io/input_sources.h"
#include "runtime/text/regex_commands.h"

namespace {


// Names are lower case because in_list compares exactly and html_tag_name lowers what it reads.
// Table cells are listed too, so each td or th lands on a line of its own in the converted text.
const char* const kBlockTags[] = {"br",     "p",       "div",    "tr",     "td",  "th", "li", "hr",
                                  "table",  "section", "article", "header", "footer", "nav", "ul", "ol",
                                  "h1",     "h2",      "h3",     "h4",     "h5",  "h6"};
const char* const kSrcTags[] = {"img", "script", "iframe", "source", "audio", "video", "embed"};

// The colon keeps a prefixed name such as "o:p" in one piece instead of ending it at "o".
bool is_tag_name_char(char c) { return ascii_is_alnum(c) || c == '-' || c == ':' || c == '_'; }

bool in_list(const char* name, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::strcmp(name, list[i]) == 0) return true;
  }
  return false;
}

bool is_block_tag(const char* name) { return in_list(name, kBlockTags, sizeof kBlockTags / sizeof *kBlockTags); }
// The contents of these two are not markup: a '<' in "if (a<b)" would be taken for a tag. The
// scans therefore jump from the start tag straight to the matching end tag.
bool is_raw_text_tag(const char* name) { return std::strcmp(name, "script") == 0 || std::strcmp(name, "style") == 0; }

// Case-blind (or exact) substring test.
bool contains(const char* text, const char* needle, bool ignore_case) {
  if (!ignore_case) return std::strstr(text, needle) != nullptr;
  size_t n = std::strlen(needle);
  for (const char* p = text; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && ascii_lower(p[i]) == ascii_lower(needle[i])) ++i;
    if (i == n) return true;
  }
  // Reached with an empty needle only when text is empty as well; otherwise the first pass of the
  // loop has already returned true.
  return n == 0;
}

// The '<' of the first end tag named name at or after from, or none.
const char* html_find_raw_end_tag(const char* from, const char* name) {
  char found[kHtmlTagNameBuffer];
  for (const char* p = std::strchr(from, '<'); p; p = std::strchr(p + 1, '<')) {
    // The whole name is compared, so "</scripts>" does not end a script, while "</SCRIPT >" does.
    // Quotes are not tracked here, since raw content may hold unpaired ones.
    if (p[1] == '/' && std::strcmp(html_tag_name(p, found), name) == 0) return p;
  }
  return nullptr;
}

// Past the element whose raw content starts at from: after its end tag, or none.
const char* skip_raw_element(const char* from, const char* name) {
  const char* end = html_find_raw_end_tag(from, name);
  if (end == nullptr) return nullptr;
  const char* close = html_tag_end(end);
  // None covers both a missing end tag and one without its '>'. Callers take it as the end of
  // usable input and stop scanning.
  return close ? close + 1 : nullptr;
}

// The inner HTML of the first element named name, script and style contents skipped.
bool find_element_inner(const char* html, const char* name, const char** inner, const char** inner_end) {
  char tag_name[kHtmlTagNameBuffer];
  const char* p = html;
  while ((p = std::strchr(p, '<')) != nullptr) {
    const char* close = html_tag_end(p);
    if (close == nullptr) return false;
    // A comment is passed in one step, so a "<body>" written inside it is not taken for the
    // element.
    if (p[1] == '/' || p[1] == '!' || p[1] == '?') {
      p = close + 1;
      continue;
    }
    html_tag_name(p, tag_name);
    if (std::strcmp(tag_name, name) == 0) {
      // The bounds handed back point into html itself and the content has no NUL after it, so a
      // caller must copy the range before using it as a string.
      const char* end = html_find_end_tag(close + 1, name);
      if (end == nullptr) return false;
      *inner = close + 1;
      *inner_end = end;
      return true;
    }
    // Tested after the name comparison, so script or style could themselves be the element looked
    // for. Otherwise a "<title>" inside a script string would be found first.
    if (is_raw_text_tag(tag_name)) {
      p = skip_raw_element(close + 1, tag_name);
      if (p == nullptr) return false;
      continue;
    }
    p = close + 1;
  }
  return false;
}

// Finds or creates, so writing a key a second time replaces its value instead of adding a
// duplicate entry.
HashEntry* put_entry(HashVar* hash, const char* key) {
  HashEntry* e = hash_find_entry(hash, key);
  return e ? e : hash_new_entry(hash, key);
}

void put_text(HashVar* hash, const char* key, const char* text) {
  hash_value_set_text(&put_entry(hash, key)->value, text, std::strlen(text), kHashBytes);
}

// The tidy text of a fragment, a new tracked text.
char* fragment_text(const char* html) {
  StrBuf raw;
  strbuf_init(&raw);
  raw.tracked = 1;
  html_fragment_to_text(html, &raw);
  char* text = strbuf_take(&raw);
  char* tidy = text_tidy_lines(text);
  // Only the tidied text is handed out; the intermediate one is released now rather than kept
  // until the transaction ends.
  tx_free(text);
  return tidy;
}

}  // namespace

// Returns the address of the closing '>' itself, so scanning goes on at the result plus one. A '>'
// inside quotes does not count: in <a title="x>y"> the last one is returned. None means the text
// ended inside the tag, a quote or a comment.
const char* html_tag_end(const char* tag) {
  if (std::strncmp(tag, "<!--", 4) == 0) {
    // The match is at the first dash, so adding 2 lands on the '>', the same position an ordinary
    // tag yields.
    const char* close = std::strstr(tag + 4, "-->");
    return close ? close + 2 : nullptr;
  }
  char quote = 0;
  for (const char* p = tag + 1; *p; ++p) {
    if (quote != 0) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '>') {
      return p;
    }
  }
  return nullptr;
}

// Fills the caller's buffer, which must hold kHtmlTagNameBuffer bytes, and returns it. "</DIV>"
// gives "div"; a comment, a declaration or "< b" gives an empty name, which equals no element
// name.
char* html_tag_name(const char* tag, char* name) {
  name[0] = 0;
  const char* p = tag + 1;
  if (*p == '/') ++p;
  if (!ascii_is_letter(*p)) return name;
  size_t n = 0;
  while (is_tag_name_char(p[n])) {
    // A name that does not fit with its NUL becomes empty rather than cut, because a shortened
    // name could equal some other element's.
    if (n + 1 >= kHtmlTagNameBuffer) {
      name[0] = 0;
      return name;
    }
    name[n] = ascii_lower(p[n]);
    ++n;
  }
  char after = p[n];
  // The name must end at a space, '/', '>' or the end of the text. "<a.b>" stops at the dot and
  // gives an empty name, not "a".
  if (after != 0 && after != '>' && after != '/' && !ascii_is_space(after)) n = 0;
  name[n] = 0;
  return name;
}

// Walks the attributes from left to right and returns the first one named wanted, as a new text
// owned by the transaction. The value is copied as written, with entities left undecoded. None
// means the attribute is absent or has no '='; href="" gives an empty text instead.
char* html_attribute_value(const char* tag, const char* tag_end, const char* wanted) {
  const char* p = tag + 1;
  while (p < tag_end && !ascii_is_space(*p) && *p != '>') ++p;
  for (;;) {
    while (p < tag_end && ascii_is_space(*p)) ++p;
    if (p >= tag_end || *p == 0 || *p == '>') return nullptr;
    if (*p == '/') {
      ++p;
      continue;
    }
    const char* name = p;
    while (p < tag_end && !ascii_is_space(*p) && *p != '=' && *p != '>' && *p != '/') ++p;
    size_t name_length = static_cast<size_t>(p - name);
    const char* q = p;
    while (q < tag_end && ascii_is_space(*q)) ++q;
    // An attribute without a value, such as "disabled", is passed over. p already stands after its
    // name, so the next round begins at the following attribute.
    if (q >= tag_end || *q != '=') continue;
    ++q;
    while (q < tag_end && ascii_is_space(*q)) ++q;
    const char* value = q;
    const char* value_end;
    // A quoted value runs to the same quote and may hold spaces. An unquoted one ends at a space
    // or '>', and a '/' belongs to it, as in href=a/b.
    if (q < tag_end && (*q == '"' || *q == '\'')) {
      char quote = *q++;
      value = q;
      while (q < tag_end && *q != quote) ++q;
      value_end = q;
      if (q < tag_end) ++q;
    } else {
      while (q < tag_end && !ascii_is_space(*q) && *q != '>') ++q;
      value_end = q;
    }
    p = q;
    // The length test rejects a stray '=' with no name before it; its value has been consumed all
    // the same, so the walk moves on.
    if (name_length > 0 && read_name_equal_nocase(name, name_length, wanted)) {
      size_t n = static_cast<size_t>(value_end - value);
      char* copy = static_cast<char*>(read_tx_alloc(n + 1));
      std::memcpy(copy, value, n);
      copy[n] = 0;
      return copy;
    }
  }
}

// Expects after to be just past the start tag, hence a depth of 1. For "a<div>b</div>c</div>" the
// depth goes 2, 1, 0 and the second end tag is returned. Start and end tags of other names leave
// the depth alone.
const char* html_find_end_tag(const char* after, const char* name) {
  if (is_raw_text_tag(name)) return html_find_raw_end_tag(after, name);
  char tag_name[kHtmlTagNameBuffer];
  int64_t depth = 1;
  const char* p = after;
  while ((p = std::strchr(p, '<')) != nullptr) {
    const char* close = html_tag_end(p);
    if (close == nullptr) return nullptr;
    html_tag_name(p, tag_name);
    if (p[1] == '/') {
      if (std::strcmp(tag_name, name) == 0 && --depth == 0) return p;
    } else if (p[1] != '!' && p[1] != '?') {
      // A self-closed tag such as "<div/>" has no end tag to wait for, so it must not raise the
      // depth.
      if (std::strcmp(tag_name, name) == 0 && close[-1] != '/') {
        ++depth;
      } else if (is_raw_text_tag(tag_name)) {
        p = skip_raw_element(close + 1, tag_name);
        if (p == nullptr) return nullptr;
        continue;
      }
    }
    p = close + 1;
  }
  return nullptr;
}

// Tests the text of one start tag, brackets and attributes included, so a selector may name a
// class or an id. Mode 0 is a case-blind substring test, other modes treat the selector as a
// pattern. An empty selector matches nothing.
bool html_selector_matches(const char* tag_text, const char* selector, int32_t mode, const char* options) {
  if (selector == nullptr || *selector == 0) return false;
  if (mode == 0) return contains(tag_text, selector, true);
  bool plain_options = options == nullptr || options[0] == 0 || std::strcmp(options, "i") == 0;
  // A pattern without special characters means the same as a substring, so the regex engine is
  // bypassed. "<td" takes this path, "td.x" does not; options other than "i" also go to the
  // engine.
  if (plain_options && std::strpbrk(selector, ".^$*+?{}[]()|\\") == nullptr) {
    return contains(tag_text, selector, options != nullptr && options[0] == 'i');
  }
  return regex_count_matches(tag_text, selector, options ? options : "") > 0;
}

void html_fragment_to_text(const char* html, StrBuf* out) {
  char name[kHtmlTagNameBuffer];
  const char* p = html ? html : "";
  while (*p) {
    const char* run = p;
    while (*p && *p != '<' && *p != '&') ++p;
    strbuf_append(out, run, static_cast<uint64_t>(p - run));
    if (*p == '&') {
      size_t used = 0;
      if (decode_html_entity(p, &used, out)) {
        p += used;
      } else {
        // An '&' that starts no known entity stays as text, and moving on by one character keeps
        // the loop advancing.
        strbuf_push_char(out, '&');
        ++p;
      }
    } else if (*p == '<') {
      const char* close = html_tag_end(p);
      // Text before an unfinished tag is already in out and is kept; the rest is dropped.
      if (close == nullptr) return;
      html_tag_name(p, name);
      if (p[1] != '/' && is_raw_text_tag(name)) {
        p = skip_raw_element(close + 1, name);
        if (p == nullptr) return;
        continue;
      }
      // Start and end tags both add a break, so "<p>a</p>b" becomes "\na\nb". text_tidy_lines
      // later removes the empty lines. Inline tags add nothing: "a<b>b</b>" gives "ab".
      if (is_block_tag(name)) strbuf_push_char(out, '\n');
      p = close + 1;
    }
  }
}

// Trims spaces, tabs and CRs from both ends of each line and drops lines left empty, so " a \r\n\n
// b" becomes "a\nb". Spacing inside a line is kept.
char* text_tidy_lines(const char* text) {
  StrBuf out;
  strbuf_init(&out);
  out.tracked = 1;
  const char* p = text ? text : "";
  for (;;) {
    const char* line_end = std::strchr(p, '\n');
    const char* stop = line_end ? line_end : p + std::strlen(p);
    const char* a = p;
    const char* b = stop;
    while (a < b && (*a == ' ' || *a == '\t' || *a == '\r')) ++a;
    while (b > a && (b[-1] == ' ' || b[-1] == '\t' || b[-1] == '\r')) --b;
    if (b > a) {
      // The break goes before every line but the first one kept, so the result neither starts nor
      // ends with one.
      if (out.length > 0) strbuf_push_char(&out, '\n');
      strbuf_append(&out, a, static_cast<uint64_t>(b - a));
    }
    if (line_end == nullptr) break;
    p = line_end + 1;
  }
  return strbuf_take(&out);
}

// Tests every selector in one pass over html and stages the matches for each target. After a match
// the scan resumes behind the element's end tag, so elements nested in it are not tested on their
// own, for any target.
void readhtml_select_multi(const char* html, int32_t count, const char* const* targets,
                           const char* const* selectors, const int32_t* modes, const char* const* options) {
  if (count <= 0) return;
  if (read_tx_current() == nullptr) rt_raise_error(kReadTxMsgNotActive);
  rt::vector<HashVar*> hashes;
  for (int32_t t = 0; t < count; ++t) {
    HashVar* staging = read_tx_staging_hash(targets[t]);
    // Cleared before the scan, so a target without matches ends up empty instead of keeping its
    // former entries.
    hash_clear(staging);
    hashes.push_back(staging);
  }
  rt::vector<int64_t> matches(static_cast<size_t>(count), 0);
  rt::vector<bool> hit(static_cast<size_t>(count), false);
  rt::string tag_text;
  char name[kHtmlTagNameBuffer];
  char key[64];
  const char* p = html ? html : "";
  while ((p = std::strchr(p, '<')) != nullptr) {
    const char* close = html_tag_end(p);
    if (close == nullptr) break;
    if (p[1] == '/' || p[1] == '!' || p[1] == '?') {
      p = close + 1;
      continue;
    }
    html_tag_name(p, name);
    tag_text.assign(p, static_cast<size_t>(close - p + 1));
    bool any = false;
    for (int32_t t = 0; t < count; ++t) {
      hit[t] = html_selector_matches(tag_text.c_str(), selectors[t], modes ? modes[t] : 0, options ? options[t] : nullptr);
      any = any || hit[t];
    }
    // Without a match only the start tag is passed, so the children are still tested; script and
    // style contents are jumped over whole.
    if (!any) {
      if (is_raw_text_tag(name)) {
        p = skip_raw_element(close + 1, name);
        if (p == nullptr) break;
      } else {
        p = close + 1;
      }
      continue;
    }
    const char* inner = close + 1;
    const char* inner_end = inner;
    const char* next = close + 1;
    bool ends_scan = false;
    // Nameless, void and self-closed tags have no content, so they are stored with empty text and
    // the scan goes on right after the tag.
    if (name[0] != 0 && !is_void_html_element(name) && close[-1] != '/') {
      const char* end = html_find_end_tag(close + 1, name);
      if (end == nullptr) {
        // Without an end tag the extent of the element is unknown. The match is still stored, with
        // empty content, and the scan stops afterwards.
        ends_scan = true;
      } else {
        inner_end = end;
        const char* end_close = html_tag_end(end);
        next = end_close ? end_close + 1 : nullptr;
      }
    }
    size_t inner_length = static_cast<size_t>(inner_end - inner);
    char* inner_html = static_cast<char*>(read_tx_alloc(inner_length + 1));
    std::memcpy(inner_html, inner, inner_length);
    inner_html[inner_length] = 0;
    char* text = fragment_text(inner_html);
    char* href = std::strcmp(name, "a") == 0 ? html_attribute_value(p, close, "href") : nullptr;
    char* src = in_list(name, kSrcTags, sizeof kSrcTags / sizeof *kSrcTags) ? html_attribute_value(p, close, "src") : nullptr;
    for (int32_t t = 0; t < count; ++t) {
      if (!hit[t]) continue;
      // Each target numbers its own matches from the option base. With base 1 the second match
      // gets "2", "2.html" and, where the attribute exists, "2.href" or "2.src".
      long long n = static_cast<long long>(opt_get_base()) + matches[t]++;
      std::snprintf(key, sizeof key, "%lld", n);
      put_text(hashes[t], key, text);
      std::snprintf(key, sizeof key, "%lld.html", n);
      put_text(hashes[t], key, inner_html);
      if (href) {
        std::snprintf(key, sizeof key, "%lld.href", n);
        put_text(hashes[t], key, href);
      }
      if (src) {
        std::snprintf(key, sizeof key, "%lld.src", n);
        put_text(hashes[t], key, src);
      }
    }
    // Released for every match, so a page with many matches does not pile up copies until the
    // transaction ends.
    tx_free(inner_html);
    tx_free(text);
    tx_free(href);
    tx_free(src);
    if (ends_scan || next == nullptr) break;
    p = next;
  }
}

// The single-target form passes the addresses of its own arguments as arrays of one element.
void readhtml_select(const char* html, const char* target, const char* selector, int32_t mode, const char* options) {
  readhtml_select_multi(html, 1, &target, &selector, &mode, &options);
}

// Either result pointer may be null to skip that part. The texts returned are tracked by the
// transaction, and a page without a usable title gives an empty text, not null.
void readhtmltext_core(const char* html, char** title, char** body) {
  const char* page = html ? html : "";
  const char* inner = nullptr;
  const char* inner_end = nullptr;
  if (title != nullptr) {
    if (find_element_inner(page, "title", &inner, &inner_end)) {
      rt::string copy(inner, static_cast<size_t>(inner_end - inner));
      *title = fragment_text(copy.c_str());
    } else {
      *title = static_cast<char*>(read_tx_alloc(1));
      (*title)[0] = 0;
    }
  }
  if (body != nullptr) {
    // With no body element, or one never closed, the whole page is converted, so a bare fragment
    // still gives its text.
    if (find_element_inner(page, "body", &inner, &inner_end)) {
      rt::string copy(inner, static_cast<size_t>(inner_end - inner));
      *body = fragment_text(copy.c_str());
    } else {
      *body = fragment_text(page);
    }
  }
}

void cmd_readhtmltext_by_index(int32_t n, char** title, char** body) {
  int32_t status = 0;
  const rt::owned_text text(input_read_unit(input_source_stream(n), kReadModeHtml, &status));
  // Tested before the general check, which this status would also fail, so that a NUL in the input
  // gets its own message.
  if (status == kInputReadNul) rt_raise_error(kReadHtmlMsgNul);
  if (status != kInputReadOk) input_raise_status(status, nullptr, kReadHtmlMsgRead);
  readhtmltext_core(text.get(), title, body);
}
