// Path texts as the listings and the archive code see them: separators unified, kana
// composed, "." steps dropped; and the absolute-path test. Pure text work: nothing here
// touches the file system.
#pragma once

// New tracked text: every '\' turned into '/', kana voicing marks composed; a leading "/"
// stays ("//" when the text begins with two separators), runs of '/' collapse, empty and
// "." components are dropped, ".." components stay, and a trailing '/' stays when the
// input ended with one and a component precedes it. A non-empty input that keeps nothing
// gives "."; null and "" give "".
char* path_normalize_slashes(const char* path);
// True for a non-empty text that begins with a separator ('/' or '\'), or whose second
// byte is ':' (a drive letter).
bool path_is_absolute(const char* path);
