// Weak stand-ins for services of neighbouring modules that the settings, watchdog and
// console code call; each owner's strong definition replaces the one here at link time.
#include "runtime/core/placeholders_settings.h"

#include <cstring>

#include "runtime/core/exit_handlers.h"
#include "runtime/core/logs.h"
#include "runtime/core/startup.h"
#include "runtime/platform/system.h"

#define ORV_WEAK __attribute__((weak))

ORV_WEAK int32_t log_option_enabled() { return 1; }
ORV_WEAK uint64_t log_option_size() { return 10485760; }
ORV_WEAK const char* mem_dump_directory() { return "err_dump"; }
ORV_WEAK void rt_recoverable_error_set_timeout(double, const char*, const char*, const char*) {}

// Lists that no module builds yet: nothing to free.
ORV_WEAK void fromutf8_free_buffers_at_exit() {}
ORV_WEAK void readline_free_batches_at_exit() {}
ORV_WEAK void readdata_free_targets_at_exit() {}
ORV_WEAK void readdata_free_tokens_at_exit() {}
ORV_WEAK void iter_states_free_all_at_exit() {}
ORV_WEAK void rt_free_input_buffers() {}

// Start-up records of the core.
namespace {
RuntimeEnvironment g_env_placeholder = {"Unknown", "Unknown", "unknown", "", "", "", ""};
}
ORV_WEAK const RuntimeEnvironment* rt_environment() { return &g_env_placeholder; }
ORV_WEAK ArgumentTable* rt_argument_table() { return nullptr; }
ORV_WEAK const char* rt_argument_text(int32_t) { return nullptr; }
ORV_WEAK void rt_argument_table_free() {}
ORV_WEAK double rt_elapsed_ms() { return static_cast<double>(plat_monotonic_ns()) / 1e6; }
