// READHTML and READHTMLTEXT: a small tag scanner over raw HTML (no tree, never an error on
// malformed markup) that picks elements by a selector into a staged hash, and turns a page
// into its title and body texts.
#pragma once

#include <cstddef>
#include <cstdint>

struct StrBuf;

// Tag names are compared in a buffer of this size; longer names are no names.
constexpr size_t kHtmlTagNameBuffer = 32;

// The '>' that ends the tag at tag ("<"): after "<!--" the one of the next "-->", otherwise
// the first outside quotes. None when there is no end.
const char* html_tag_end(const char* tag);
// The lower-cased name of the tag at tag into name (kHtmlTagNameBuffer bytes): after '<' and
// an optional '/', a letter and then letters, digits, '-', ':', '_', followed by the end,
// '>', '/' or white space. "" otherwise. Returns name.
char* html_tag_name(const char* tag, char* name);
// The raw value of attribute wanted (ASCII case ignored) in the opening tag text, as a new
// tracked text (the transaction's when one is open); none when the tag has none.
char* html_attribute_value(const char* tag, const char* tag_end, const char* wanted);
// The "<" of the end tag that closes the element whose start tag ends at after (depth
// counted over same-named tags, script and style contents jumped), or none. For script and
// style elements themselves: the first end tag of that name.
const char* html_find_end_tag(const char* after, const char* name);
// The selector test on the opening tag text: mode 0 a case-blind substring; other modes a
// plain substring (case-blind with "i") when selector has no pattern character and options
// are none, "" or "i", else the runtime's regular expression with options.
bool html_selector_matches(const char* tag_text, const char* selector, int32_t mode, const char* options);
// The visible text of an HTML fragment into out: block tags give line feeds, other tags are
// dropped, script and style elements vanish, character references are decoded.
void html_fragment_to_text(const char* html, StrBuf* out);
// New text (tracked like out's owner would be: the transaction's when one is open): the
// lines of text with spaces, tabs and CRs trimmed at both ends, empty lines dropped, joined
// with single line feeds.
char* text_tidy_lines(const char* text);

// READHTML into the staging hash of target in the open transaction (fatal "HTML
// transaction is not active" without one): for every matching element in document order,
// key N (OPTION BASE + match number) its text, N.html its inner HTML, N.href / N.src its
// link. Mode 0 substring, other: pattern with options.
void readhtml_select(const char* html, const char* target, const char* selector, int32_t mode, const char* options);
// The same for count targets in one pass; count <= 0 does nothing.
void readhtml_select_multi(const char* html, int32_t count, const char* const* targets,
                           const char* const* selectors, const int32_t* modes, const char* const* options);
// READHTMLTEXT: the title and the body of the page as tidy texts (tracked by the open
// transaction when there is one); a null out argument drops that text.
void readhtmltext_core(const char* html, char** title, char** body);
// READHTMLTEXT #n: the rest of input source n.
void cmd_readhtmltext_by_index(int32_t n, char** title, char** body);
