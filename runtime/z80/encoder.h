// The Z80 instruction encoder: one upper-cased mnemonic and its operand text become bytes
// through the emit operations of the assembler core. Documented instructions only (no
// IXH/IXL halves, no SLL); forms are tried in a fixed order and the first match emits.
#pragma once

#include "runtime/z80/assembler.h"

// Encodes one instruction at the current location. operands is the trimmed operand text
// (modified in place). A text that matches no form records "unsupported or invalid Z80
// instruction" and emits nothing; range errors still emit the low bits of the value.
void asm_encode_instruction(AsmContext* ctx, const char* mnemonic, char* operands);
