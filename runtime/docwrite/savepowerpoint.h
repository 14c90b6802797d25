// SAVEPOWERPOINT: a text as one slide, or a string array as one slide per element, in a
// 16:9 presentation (.pptx) whose slides each hold one text box of 18-point black
// paragraphs on the blank layout. A status command like SAVEWORD: the saved path, or ""
// after a failure logged (when report is non-zero) to "__SAVEPOWERPOINT_ERROR.log".
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/zip/zip_writer.h"

// Entries of a presentation of n slides: 2n + 34. The 16-bit entry count of the archive
// holds at most this many slides; a longer list is refused by the package writer.
constexpr int32_t kPptxMaxSlides = 32750;
constexpr int32_t kPptxEntriesBesideSlides = 34;

// Path forms (".ppt" becomes ".pptx", anything but ".pptx" gets ".pptx" appended). An array
// element that is no document text is fatal kSavePowerPointMsgBadElement; a missing array
// is fatal "Array not found".
char* cmd_savepowerpoint(const char* path, const char* text, int32_t report, int32_t line);
char* cmd_savepowerpoint_array(const char* path, const char* array_name, int32_t report, int32_t line);
// #n forms: the text of command-line argument n; #0 and a missing argument fail with "".
char* cmd_savepowerpoint_by_index(int32_t n, const char* text, int32_t report, int32_t line);
char* cmd_savepowerpoint_array_by_index(int32_t n, const char* array_name, int32_t report, int32_t line);

// Writes the package of count slides (slide part texts) into stream; false, with errno
// from the failed write, when a byte did not go out. The caller flushes and closes it.
bool ooxml_write_pptx(FILE* stream, char* const* slides, int32_t count);
// New tracked texts: one slide part, its paragraphs, and the generated parts for count
// slides.
char* ooxml_slide_xml(const char* text);
char* ooxml_slide_paragraphs(const char* text);
char* ooxml_pptx_content_types(int32_t count);
char* ooxml_pptx_presentation_xml(int32_t count);
char* ooxml_pptx_presentation_rels(int32_t count);
char* ooxml_pptx_app_xml(int32_t count);
