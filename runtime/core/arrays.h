// Arrays: the ArrayDesc record held in a VarFrame, DIM and VALS, element access with the
// index rule, and element storage shared between arrays through a reference count
// (copy on write, by-reference GOSUBX parameters). Also the resets and copies of the
// metadata blocks (drawing state, image, sound, QR, bit cursor, FFT) every array carries:
// their plain records come from type-only headers, and what a reset or copy does to each
// block is done by the subsystem that owns it (its module record's array hook).
#pragma once

#include <cstdint>

#include "runtime/core/frames.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_types.h"
#include "runtime/generate/qr_metadata.h"
#include "runtime/imagefile/image_meta.h"
#include "runtime/media/sound_meta.h"
#include "runtime/numeric/bit_cursor.h"
#include "runtime/numeric/fft_meta.h"

// Array indexes are int32 values: the range an index may be given in. No element stands
// at a slot above kMaxArrayIndex, so OPTION BASE + element count stays within it.
constexpr int64_t kMinArrayIndex = INT32_MIN;
constexpr int64_t kMaxArrayIndex = INT32_MAX;
// Largest upper index DIM accepts.
constexpr int32_t kMaxDimUpperIndex = 2147483646;
// Largest slot count any storage request may ask for.
constexpr uint64_t kMaxArraySlots = 0x0FFFFFFFFFFFFFFFull;

struct ArrayDesc {
  char name[kMaxNameBytes + 1];  // as passed, '@' included, cut to 35 bytes
  Value* elements;       // slots 0..upper_index, indexed directly by BASIC index; none until given
  int32_t upper_index;   // highest valid index; OPTION BASE - 1 when empty
  int32_t used_count;    // elements from OPTION BASE up to the highest index stored so far
  int32_t width;         // width and height both positive: a pixel array
  int32_t height;
  DrawState draw;
  ImageMeta image;
  SoundMeta sound;
  QrMetadata qr;
  BitCursor bits;
  FftMeta fft;
  int32_t* ref_count;    // shared by every array on the same storage; none without storage
  int32_t by_reference;  // 1 for a by-reference parameter bound to another array's storage
  ArrayDesc* next;       // next array of the same frame
  // Slots actually allocated in elements (shared with the storage, like ref_count). Every
  // access is bounded by it as well as by upper_index, whatever the other counts say.
  int64_t capacity;
};

// OPTION BASE as the array code reads it at every access.
int32_t array_option_base();

// --- Lookup and creation -------------------------------------------------------------
// The frame's array of that name, else a new empty one at the head of the frame's list.
// Fatal "No active variable frame" without a frame.
ArrayDesc* array_get_or_create(VarFrame* frame, const char* name);
// Checks the name; the array in the frame the array rule selects, or none.
ArrayDesc* array_find(const char* name);
// As array_find; missing is fatal "Array not found".
ArrayDesc* array_find_or_error(const char* name);
// Finds or creates the array in the frame the array rule selects (checks the name).
ArrayDesc* array_find_or_create(const char* name);
// Releases the array and frees the record (used when a frame is freed). Null: nothing.
void array_destroy(ArrayDesc* array);
// Destroys every array of a frame list (frame_free calls it).
void array_destroy_list(ArrayDesc* head);

// --- Storage ---------------------------------------------------------------------------
// Number of addressable elements: upper index - OPTION BASE + 1, never below 0.
int64_t array_element_count(const ArrayDesc* array);
// DIM / re-DIM to upper index x. Returns the descriptor. Fatal on a bad size.
ArrayDesc* cmd_dim(const char* name, double upper_index);
// VALS: fills the array with the numbers found in text (none counts as empty) and
// returns their count.
int32_t cmd_vals_array(const char* name, const char* text);
// Drops the array's hold on its storage and resets it to an empty array.
void array_release(ArrayDesc* array);
// target = source by sharing the storage.
void array_assign(const char* target, const char* source);
// Copy on write: run before any element write.
void array_make_unique(ArrayDesc* array);
// True when the storage is shared and some array of the frame chain on it is by reference.
bool array_has_alias(const ArrayDesc* array);
// Private copy of all slots when the reference count is above 1; clears the by-reference flag.
void array_copy_elements(ArrayDesc* array);
// Gives the array fresh zero-filled storage of upper index upper (at least one slot) with
// a new reference count of 1, after releasing the old storage as array_release does.
// Used count, width and height become 0. Fatal "DIM allocation size overflow" for too
// many slots.
void array_install_new_storage(ArrayDesc* array, int32_t upper);

// --- Element access --------------------------------------------------------------------
// The slot of a BASIC index (negative indexes count from the end). Fatal "Array index out
// of bounds" or "Array not found".
int32_t array_resolve_index(const char* name, double index);
// Same rule on a known array.
int32_t array_resolve_index_of(const ArrayDesc* array, double index);
// The Value at the resolved slot (no copy on write: writers call array_make_unique).
Value* array_element_at(const char* name, double index);
// Number read of an element (elem_to_number of array_element_at).
double array_get_number_at(const char* name, double index);
void array_set_number_at(const char* name, double index, double number);
// Fatal "Array string assignment requires a value" for a null text.
void array_set_string_at(const char* name, double index, const char* text);
// FILL forms.
void array_fill_number(const char* name, double number);
void array_fill_text(const char* name, const char* text);
// Item i takes the text (when text_flags[i]) or the number; index k takes item
// (k - OPTION BASE) mod n. n below 1 is fatal "FILL requires at least one value".
void array_fill_list(const char* name, int32_t n, const int32_t* text_flags,
                     const double* numbers, const char* const* texts);

// --- Metadata blocks -------------------------------------------------------------------
// Paint defaults: pen, stroke and fill solid opaque black, both following the pen, tiles
// GLOBAL.
void array_reset_paint(ArrayDesc* array);
// Ends pixel-array status: width and height 0; origin, coordinate mode, scale, rotation,
// shear, pen width, dash, caps, join and miter limit back to their defaults; the current
// path freed; ImageMeta's resolution, unit, pixel mode and value range cleared; FftMeta
// cleared. Paints, the rest of the drawing state and of ImageMeta, SoundMeta, BitCursor and
// QrMetadata stay.
void array_reset_metadata(ArrayDesc* array);
// Width and height 0; every drawing field except origin, coordinate mode, scale, rotation
// and shear back to its default; ImageMeta's range cleared; SoundMeta, BitCursor and FftMeta
// cleared. Elements, counts and QrMetadata stay.
void array_reset_all_metadata(ArrayDesc* array);
void array_reset_metadata_by_name(const char* name);
// Width and height 0; ImageMeta's resolution, unit, pixel mode and value range cleared;
// QrMetadata back to its reset state; FftMeta cleared.
void array_clear_image_tags(ArrayDesc* array);
// Width and height, the drawing state deep-copied (array_copy_draw_state), ImageMeta,
// SoundMeta, BitCursor and FftMeta taken from source; QrMetadata is not copied.
void array_copy_metadata(ArrayDesc* destination, const ArrayDesc* source);
// IMAGE's array copy: the source must exist ("Array not found"); the destination, found in
// the frame that holds it or created there, is released, shares the source's storage and
// takes its upper index, used count and all metadata (a private copy at once when the
// storage has a by-reference alias). Nothing happens when both name one array.
void img_copy_array(const char* destination, const char* source);
// The elements pixel operations, the ARRAY() forms and statistics read: the used count when
// it is positive and not above upper index - OPTION BASE + 1, else that count; 0 for none.
int32_t pix_usable_element_count(const ArrayDesc* array);

// --- GOSUBX bindings -------------------------------------------------------------------
void gosub_return_array(VarFrame* caller, const char* target, VarFrame* callee,
                        const char* source);
void gosub_bind_array_param(VarFrame* callee, const char* parameter, VarFrame* caller,
                            const char* source);
