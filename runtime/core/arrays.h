// Arrays: the ArrayDesc record held in a VarFrame, DIM and VALS, element access with the
// index rule, and element storage shared between arrays through a reference count
// (copy on write, by-reference GOSUBX parameters). Also the resets and copies of the
// metadata blocks (drawing state, image, sound, QR, bit cursor, FFT) every array carries:
// their plain records come from type-only headers, and what a reset or copy does to each
// block is done by the subsystem that owns it (its module record's array hook).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// Storage keeps its elements in the narrowest kind that holds every one of them exactly:
// bytes (integers 0..255), 16-bit integers (0..65535), doubles (any number, NULL included)
// or full Values (texts). A write that does not fit widens the whole storage once, in the
// order below; nothing ever narrows it. Every read answers what a Value would: a packed
// element is a number, never a text. Fresh storage (DIM) starts as zeroed bytes.
enum class ElemKind : uint8_t { kU8 = 0, kU16 = 1, kF64 = 2, kValue = 3 };
inline ElemKind elem_kind_max(ElemKind a, ElemKind b) { return a > b ? a : b; }
// Bytes one element of the kind takes.
inline size_t elem_kind_bytes(ElemKind kind) {
  return kind == ElemKind::kU8 ? 1 : kind == ElemKind::kU16 ? 2 : kind == ElemKind::kF64 ? sizeof(double) : sizeof(Value);
}
// The narrowest kind that holds x exactly: an integer 0..255 (not -0.0) is a byte, up to
// 65535 a 16-bit integer, anything else (fractions, negatives, -0.0, NULL) a double.
inline ElemKind elem_kind_for_number(double x) {
  if (x >= 0.0 && x <= 65535.0) {  // NULL fails both tests
    const auto whole = static_cast<uint32_t>(x);
    if (static_cast<double>(whole) == x && std::bit_cast<uint64_t>(x) != 0x8000000000000000ull) {
      return whole <= 255 ? ElemKind::kU8 : ElemKind::kU16;
    }
  }
  return ElemKind::kF64;
}

// The narrowest kind that holds every one of count numbers: elem_kind_for_number of each,
// taken together (kU8 for none), a block of numbers at a time.
ElemKind elem_kind_for_numbers(const double* numbers, int64_t count);

// Element storage of one or more arrays: a block of slots indexed directly by BASIC
// index, with the count of arrays holding it. Only runtime/core/arrays* sees inside.
struct ArrayStore;

struct ArrayDesc {
  char name[kMaxNameBytes + 1];  // as passed, '@' included, cut to 35 bytes
  ArrayStore* store;     // the element storage; none until given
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
  int32_t by_reference;  // 1 for a by-reference parameter bound to another array's storage
  ArrayDesc* next;       // next array of the same frame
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
// Private copy of all slots when the storage is shared; clears the by-reference flag.
void array_copy_elements(ArrayDesc* array);
// Gives the array fresh zero-filled storage of upper index upper (at least one slot) of
// element kind kind, after releasing the old storage as array_release does. Used count,
// width and height become 0. Fatal "DIM allocation size overflow" for too many slots.
void array_install_new_storage(ArrayDesc* array, int32_t upper, ElemKind kind = ElemKind::kU8);
// Installs a tracked block (from mem_alloc) as the array's new storage of packed kind kind
// (kU8, kU16 or kF64) without copying it, as array_install_new_storage does with fresh storage:
// the element at OPTION BASE lies at first, inside block, and upper - OPTION BASE + 1
// elements follow it. The slots below OPTION BASE must fit between block and first; they
// are zeroed. False (nothing taken, the array untouched) when they do not fit; else the
// array owns block.
bool array_adopt_storage(ArrayDesc* array, ElemKind kind, void* block, void* first, int32_t upper);
// Puts a tracked block of packed kind kind (kU8, kU16 or kF64, at least the storage's own
// kind) in place of the array's storage block, as widening does: the block holds all
// array_storage_capacity slots from slot 0 at its start, every holder of the storage sees
// it, and the upper index, used count, size and metadata stay. False (nothing taken) for no
// storage, Values or a narrower kind; else the old block is freed and the storage owns block.
bool array_replace_block(ArrayDesc* array, ElemKind kind, void* block);
// The target takes the source's storage (one more holder), its upper index and used count;
// the target's own storage is released first. The by-reference flag is cleared.
void array_share_storage(ArrayDesc* target, const ArrayDesc* source);
// Moves the storage of from (with its upper index and used count) to target, whose own
// storage is released; from is left without storage.
void array_move_storage(ArrayDesc* target, ArrayDesc* from);
// Exchanges the storage, upper indexes and used counts of two arrays.
void array_swap_storage(ArrayDesc* a, ArrayDesc* b);
// Re-sizes private storage to upper index upper, keeping the elements below it: slots above
// are cleared, new ones read as the number 0. Growth is geometric underneath, so repeated
// appends stay linear; a block that shrank to a quarter is given back. An upper index below
// OPTION BASE frees the storage. Fatal memory error when the size cannot be represented.
void array_resize_storage(ArrayDesc* array, int32_t upper);
// Same as array_resize_storage but never changes upper_index and fails with the given fatal
// message instead of the memory error: grows the slots to at least slots.
void array_reserve_slots(ArrayDesc* array, int64_t slots, const char* overflow_message);

// --- Slots -----------------------------------------------------------------------------
// A slot is a direct storage position (BASIC index, OPTION BASE included). The slot calls
// do no copy on write: a writer calls array_make_unique (or holds private storage) first.
// Slots from 0 up to min(upper index + 1, allocated slots): what every access is bounded by.
int64_t array_slot_count(const ArrayDesc* array);
bool array_has_storage(const ArrayDesc* array);
// Arrays holding the array's storage (itself and every sharer); 0 without storage.
int32_t array_storage_holders(const ArrayDesc* array);
// Slots the storage has allocated, which may exceed array_slot_count; 0 without storage.
int64_t array_storage_capacity(const ArrayDesc* array);
// True when the slot lies inside array_slot_count.
inline bool array_slot_valid(const ArrayDesc* array, int64_t slot) {
  return slot >= 0 && slot < array_slot_count(array);
}
// The element as a Value that borrows any text (never free or keep it past the next write).
// A slot outside the storage reads as a missing value: the number NULL with type number.
Value array_slot_peek(const ArrayDesc* array, int64_t slot);
// elem_to_number of the element; NULL outside the storage.
double array_slot_number(const ArrayDesc* array, int64_t slot);
// The element's text (borrowed), or none for a number or outside the storage.
const char* array_slot_text(const ArrayDesc* array, int64_t slot);
bool array_slot_is_text(const ArrayDesc* array, int64_t slot);
// Writes; a slot outside the storage is ignored.
void array_slot_set_number(ArrayDesc* array, int64_t slot, double number);
void array_slot_set_text(ArrayDesc* array, int64_t slot, const char* text);
// elem_copy semantics: a copy of value's text or number (missing: the number 0).
void array_slot_set_value(ArrayDesc* array, int64_t slot, const Value* value);
// The element becomes the text, which the array now owns (from the tracked allocator).
void array_slot_adopt_text(ArrayDesc* array, int64_t slot, char* text);
// Takes the element's text out (the caller owns it; the element becomes the number 0);
// none when it holds no text.
char* array_slot_take_text(ArrayDesc* array, int64_t slot);
// Moves value into the element (a text changes owner, nothing is copied); value is left the
// number 0, and its text is freed when the slot lies outside the storage.
void array_slot_adopt_value(ArrayDesc* array, int64_t slot, Value* value);
// Exchanges two elements of one array.
void array_slot_swap(ArrayDesc* array, int64_t a, int64_t b);
// Copies count elements from source slot from to target slot to (texts copied). The two
// may be one array; overlapping ranges are handled.
void array_slots_copy(ArrayDesc* target, int64_t to, const ArrayDesc* source, int64_t from,
                      int64_t count);
// Moves count elements within one array from slot from to slot to, as memmove does; the
// slots left behind read as the number 0 and nothing is copied or freed twice.
void array_slots_move(ArrayDesc* array, int64_t to, int64_t from, int64_t count);
// Bulk numbers: count elements from slot first as numbers (elem_to_number), and back.
// The range must lie inside array_slot_count.
void array_read_numbers(const ArrayDesc* array, int64_t first, int64_t count, double* out);
void array_write_numbers(ArrayDesc* array, int64_t first, int64_t count, const double* numbers);

// --- Typed spans ---------------------------------------------------------------------------
// The kind of the slot type T.
template <class T>
constexpr ElemKind kElemKindOf = std::is_same_v<std::remove_const_t<T>, uint8_t>    ? ElemKind::kU8
                                 : std::is_same_v<std::remove_const_t<T>, uint16_t> ? ElemKind::kU16
                                 : std::is_same_v<std::remove_const_t<T>, double>   ? ElemKind::kF64
                                                                                    : ElemKind::kValue;

// Pixel and bulk work reads and writes the slots through a span typed by the storage's
// element kind, so a loop over a picture costs what a raw loop would. The visit calls hand
// the function a SlotSpan<T> over slots [0, array_slot_count) with T one of uint8_t,
// uint16_t, double and Value: write the function as a generic lambda with slot_number,
// slot_set_number, slot_is_text and slot_init_number, which read and write one element of
// any kind.
template <class T>
struct SlotSpan {
  T* slots;
  int64_t count;
};
template <class T>
  requires std::is_arithmetic_v<T>
inline double slot_number(T v) {
  return static_cast<double>(v);
}
inline double slot_number(const Value& v) { return v.type == kValueNumber ? v.number : elem_to_number(&v); }
template <class T>
  requires std::is_arithmetic_v<T>
inline bool slot_is_text(T) {
  return false;
}
inline bool slot_is_text(const Value& v) { return v.type == kValueText; }
// Writes a number into a packed slot; the visit asked for a kind that holds x (see
// array_visit_slots_mut), so the conversion is exact.
template <class T>
  requires std::is_arithmetic_v<T>
inline void slot_set_number(T& s, double x) {
  s = static_cast<T>(x);
}
inline void slot_set_number(Value& v, double x) {
  if (v.type == kValueNumber) {
    v.number = x;
  } else {
    elem_set_number(&v, x);
  }
}
// Writes a number into a slot known to hold no text (fresh storage): nothing to free or test.
template <class T>
  requires std::is_arithmetic_v<T>
inline void slot_init_number(T& s, double x) {
  s = static_cast<T>(x);
}
inline void slot_init_number(Value& v, double x) { v.number = x; }
// The slot of a span, or none outside it.
template <class T>
T* span_slot(SlotSpan<T> span, int64_t slot) {
  return slot >= 0 && slot < span.count ? span.slots + slot : nullptr;
}
struct ArraySlots {
  ElemKind kind;
  void* data;
  int64_t count;
};
// The raw view behind the visit calls; prefer those.
ArraySlots array_slots_view(const ArrayDesc* array);
// The kind the array's storage holds its elements in (bytes for an array without storage).
ElemKind array_elem_kind(const ArrayDesc* array);
// Widens the storage (every array sharing it) to at least kind need, converting every
// element once; a storage already as wide, or none, is left alone. Never narrows.
void array_ensure_kind(ArrayDesc* array, ElemKind need);
// --- A bitmap kept beside the storage ----------------------------------------------------
// A caller may keep one bitmap beside an array's storage, of one or more bits per slot,
// tagged with what its bits say. Every write to the slots through these calls (slot writes,
// writing visits, copies, moves, fills, bulk writes, widening, resizing) drops it, so a kept
// bit never describes a value that has changed since; the storage's last holder frees it.
// Takes the kept bitmap out, the caller then owning it (mem_free), with its tag in *tag: a
// bitmap kept for the current slot count, else none (one kept for another count is freed).
uint64_t* array_take_slot_bits(ArrayDesc* array, uint32_t* tag);
// Keeps bits (from mem_alloc, sized by the caller from array_slot_count; ownership passes)
// beside the storage with the tag, replacing any kept one; an array without storage frees
// them.
void array_keep_slot_bits(ArrayDesc* array, uint64_t* bits, uint32_t tag);
// Drops the kept bitmap, if any (the writing visit calls it).
void array_drop_slot_bits(ArrayDesc* array);

// Read-only visit: f(SlotSpan<const T>) with T the storage's slot type.
template <class F>
decltype(auto) array_visit_slots(const ArrayDesc* array, F&& f) {
  ArraySlots v = array_slots_view(array);
  switch (v.kind) {
    case ElemKind::kU8:
      return f(SlotSpan<const uint8_t>{static_cast<const uint8_t*>(v.data), v.count});
    case ElemKind::kU16:
      return f(SlotSpan<const uint16_t>{static_cast<const uint16_t*>(v.data), v.count});
    case ElemKind::kF64:
      return f(SlotSpan<const double>{static_cast<const double*>(v.data), v.count});
    case ElemKind::kValue:
      break;
  }
  return f(SlotSpan<const Value>{static_cast<const Value*>(v.data), v.count});
}
// Writing visit: makes the storage private first (copy on write), widens it to at least
// kind need, then f(SlotSpan<T>). Every number f writes must fit need (elem_kind_for_number
// of each, or kF64 for any number, kValue for texts). While f runs only its span writes
// the array: a slot call that widened the storage would move it under the span.
template <class F>
decltype(auto) array_visit_slots_mut(ArrayDesc* array, ElemKind need, F&& f) {
  array_make_unique(array);
  array_ensure_kind(array, need);
  array_drop_slot_bits(array);
  ArraySlots v = array_slots_view(array);
  switch (v.kind) {
    case ElemKind::kU8:
      return f(SlotSpan<uint8_t>{static_cast<uint8_t*>(v.data), v.count});
    case ElemKind::kU16:
      return f(SlotSpan<uint16_t>{static_cast<uint16_t*>(v.data), v.count});
    case ElemKind::kF64:
      return f(SlotSpan<double>{static_cast<double*>(v.data), v.count});
    case ElemKind::kValue:
      break;
  }
  return f(SlotSpan<Value>{static_cast<Value*>(v.data), v.count});
}

// Test switch: while on, new storage starts as Value slots and adopted pictures are turned
// into Values, so an array behaves exactly as it did before packed kinds. Off by default.
void array_set_value_storage_only(bool on);
bool array_value_storage_only();

// --- Element access --------------------------------------------------------------------
// The slot of a BASIC index (negative indexes count from the end). Fatal "Array index out
// of bounds" or "Array not found".
int32_t array_resolve_index(const char* name, double index);
// Same rule on a known array.
int32_t array_resolve_index_of(const ArrayDesc* array, double index);
// The element at a BASIC index as a borrowed Value (see array_slot_peek).
Value array_peek_at(const char* name, double index);
// Number read of an element (elem_to_number).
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
