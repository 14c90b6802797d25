// READXML and READHTMLDATA: one forgiving tokenizer that turns an XML or HTML document into
// the structured layout's flat keys in the target's staging hash (HTML mode lower-cases
// names, knows the void elements and drops blank text), committed only when the whole
// document was read.
#pragma once

#include <cstdint>

struct HashVar;

// Elements open at one time; one more stops the read.
constexpr int32_t kXmlMaxOpenElements = 256;
// Longest element or attribute name.
constexpr uint64_t kXmlMaxNameBytes = 255;
// Largest text argument.
constexpr uint64_t kXmlMaxInputBytes = 67108864;

// Parses the UTF-8 text into hash (which the caller has emptied) with first index base.
// Returns none, or the fatal message the statement raises ("Structured path too long", the
// nesting message).
const char* xml_parse_into(HashVar* hash, const char* text, bool html, int32_t base);
// Empties the target's staging hash in the open transaction and parses text into it; the
// failures are fatal.
void xml_parse_into_staging(const char* target, const char* text, bool html);
// A tracked copy of the argument. Fatal kReadStructuredMsgXmlNullArgument and
// kReadStructuredMsgXmlInputTooLarge (readstructured_messages.h).
char* read_xml_html_input(const char* text);
// Reads the document (mode "path": the file input names; "index": input source n; other:
// input itself when it starts with '<' after blanks, else the file it names when that
// opens, else input itself), decodes it (encoding name, "" for a mark, declaration or
// UTF-8), parses it into the target's staging hash and commits the open transaction.
void xml_read_document(const char* target, bool html, const char* input, const char* mode, int32_t n,
                       const char* encoding);
