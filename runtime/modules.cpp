// The runtime's subsystems, in layer order: the only place that names them all. A new
// subsystem adds its folder with its record (<folder>/<folder>_module.cpp defining
// `extern const RuntimeModule <folder>_module`) and one line here. Start-up steps at one
// place, array events and message rows follow this order; exit handlers and fatal
// releases follow their slots. A subsystem with nothing to tell the core has no record.
#include "runtime/core/module.h"

#define ORV_RUNTIME_MODULES(M) \
  M(core_module)               \
  M(io_module)                 \
  M(numeric_module)            \
  M(draw_module)               \
  M(imagefile_module)          \
  M(generate_module)           \
  M(docwrite_module)           \
  M(docread_module)            \
  M(media_module)

#define ORV_DECLARE_MODULE(record) extern const RuntimeModule record;
ORV_RUNTIME_MODULES(ORV_DECLARE_MODULE)

namespace {
#define ORV_LIST_MODULE(record) &record,
const RuntimeModule* const kModules[] = {ORV_RUNTIME_MODULES(ORV_LIST_MODULE)};
}  // namespace

std::span<const RuntimeModule* const> rt_modules() { return kModules; }
