// SAVEWORD and SAVEODT: a text, or the elements of a string array, as a word-processing
// document (.docx or .odt), one plain paragraph per line. Status commands: the result is the
// saved path, or "" after a failure, whose reason goes (when report is non-zero) to
// "__SAVEWORD_ERROR.log" or "__SAVEODT_ERROR.log". The package is written to a temporary
// sibling and moved over the target only when it is whole.
#pragma once

#include <cstdint>

// Path forms: path is the target (".doc" becomes ".docx", any other extension but ".docx"
// gets ".docx" appended; for SAVEODT anything but ".odt" gets ".odt"). A string array whose
// element is no document text is fatal (kSaveWordMsgBadElement or kSaveWordMsgOdtBadElement);
// a missing array is fatal "Array not found".
char* cmd_saveword(const char* path, const char* text, int32_t report, int32_t line);
char* cmd_saveword_array(const char* path, const char* array_name, int32_t report, int32_t line);
char* cmd_saveodt(const char* path, const char* text, int32_t report, int32_t line);
char* cmd_saveodt_array(const char* path, const char* array_name, int32_t report, int32_t line);
// #n forms: the text of command-line argument n; #0 and a missing argument fail with "".
char* cmd_saveword_by_index(int32_t n, const char* text, int32_t report, int32_t line);
char* cmd_saveword_array_by_index(int32_t n, const char* array_name, int32_t report, int32_t line);
char* cmd_saveodt_by_index(int32_t n, const char* text, int32_t report, int32_t line);
char* cmd_saveodt_array_by_index(int32_t n, const char* array_name, int32_t report, int32_t line);

// The paragraphs of a document body (new tracked XML text): one per line of the text, or of
// every element of the array (an array without elements gives one empty paragraph).
char* ooxml_docx_body_from_text(const char* text);
char* ooxml_docx_body_from_lines(const char* array_name);
char* odf_body_from_text(const char* text);
char* odt_build_from_array(const char* array_name);
