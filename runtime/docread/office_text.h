// READWORD, READPOWERPOINT, READODT and READODP: one office package is opened as a ZIP
// archive, one or more XML entries are taken out of it, and their markup is reduced to text
// with line breaks and tabs by a single forward scan. READODS takes its entry through the
// same ZIP entry reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"

// Repeat counts and slide numbers count only within 1..this.
constexpr int64_t kOfficeRepeatMax = 1000000;

// The bytes of one entry of the package at path, read whole, through the ZIP entry reader
// (runtime/zip/zip_entry.h: stored or deflated, inflated to at most its declared size, the
// one size limit kZipEntryMaxBytes), NUL-terminated, with their count (tracked; the caller
// frees them). None for a missing or unreadable file and for every failure of the reader.
unsigned char* office_zip_read_entry(const char* path, const char* entry_name, size_t* length);

// One slide entry of a presentation: its number and its entry name (tracked).
struct PptxSlideEntry {
  int32_t number;
  char* name;
};
// The slide entries of the package at path in ascending slide number; true when at least
// one was found. pptx_free_slides releases the list.
bool pptx_list_slides(const char* path, PptxSlideEntry** slides, int32_t* count);
void pptx_free_slides(PptxSlideEntry* slides, int32_t count);
// The number N of an entry "ppt/slides/slideN.xml" (1..1,000,000), else -1.
int32_t pptx_slide_number(const char* name);

// The text of one XML entry (a new tracked text).
char* docx_extract_text(const char* xml);
char* pptx_extract_text(const char* xml);
char* odt_extract_text(const char* xml);
char* odp_extract_text(const char* xml);

// The integer attribute name="N" inside the tag [tag_start, tag_end) when N is 1..1,000,000,
// else fallback.
int32_t xml_attr_int(const char* tag_start, const char* tag_end, const char* name, int32_t fallback);
// Appends the character of the entity name (the bytes between '&' and ';', at most 31 of
// them): the five XML names, a numeric reference (U+FFFD for 0, surrogates and values past
// U+10FFFF), a space for anything else.
void office_append_entity(rt::string& out, const char* name, size_t name_length);
// Removes trailing LF, CR, tab and space in place.
void text_trim_trailing_space(char* text);

// The statements: the document text as a new tracked text. Fatal with the reader's
// messages for an empty path, a missing file, a bad package, #0 and an index that was not
// given.
char* cmd_readword(const char* path);
char* cmd_readword_by_index(int32_t n);
char* cmd_readpowerpoint(const char* path);
char* cmd_readpowerpoint_by_index(int32_t n);
char* cmd_readodt(const char* path);
char* cmd_readodt_by_index(int32_t n);
char* cmd_readodp(const char* path);
char* cmd_readodp_by_index(int32_t n);
