// The target steps of the raster-only charts (box plot and butterfly): the canvas form's
// check and size, or the new image's size from the info hash, then the background. Unlike
// graph_raster_begin, the canvas keeps its own valueMax and pixel mode. Also the copy of a
// labels array's texts that the later chart kinds take before their target is touched.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_options.h"
#include "runtime/core/memory.h"

struct ArrayDesc;

// Canvas form: the array must exist ("Array not found") and be a pixel array (fatal
// kGraphMsgPlainCanvas); its storage is made private and its size taken. New-image
// form: "width" and "height" (800 and 600 below 1). graph_raster_open with the plain
// canvas message; its max_value is not used.
GraphRasterTarget graph_plain_target_begin(const char* name, const char* info, bool canvas_form);
// New-image form: the array becomes a W x H picture of the background with valueMax
// maxValue (SCREEN's fatal MAXVALUE error when that is not finite or not above 0). Canvas
// form: every pixel becomes the background; maxValue is not used.
void graph_plain_target_clear(GraphRasterTarget* target, GraphColor background, double maxValue);

// Elements 0 .. count - 1 (from OPTION BASE) of the labels array as texts
// (elem_to_byte_text; "" beyond the storage), copied, so that drawing into a target that
// is the labels array itself cannot change them. Fatal "Array not found".
rt::vector<rt::string> graph_label_texts(const char* labels, int32_t count);
