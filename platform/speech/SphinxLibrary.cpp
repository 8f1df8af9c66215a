/*
 * Loads PocketSphinx and PulseAudio's simple API at run time and fills SphinxLibrary's function
 * pointers from them. shared() runs open() once per process under std::call_once and keeps both
 * the outcome and its error text. Every later call, from any thread, gets the same object or the
 * same failure without trying again. open() stops at the first library or function it cannot find
 * and leaves that one's message in `error`.
 */
#include "SphinxLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace
{

// The library, kept open for the life of the process; nullptr with `error` set.
void* openLibrary(const char* soname, QString* error)
{
    // RTLD_NOW resolves every symbol the library needs at load time, so a missing dependency fails
    // here with dlerror's message rather than on a later call. RTLD_LOCAL keeps the library's
    // symbols out of the process's global namespace.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        *error = QString::fromLocal8Bit(dlerror());
    return handle;
}

// Found through the handle: the library's own functions or those of the libraries it needs
// (sphinxbase's behind pocketsphinx, libpulse's behind the simple API).
template <typename Function> bool resolve(void* handle, const char* name, Function& function, QString* error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        *error = QStringLiteral("%1 was not found (%2)")
                     .arg(QLatin1String(name), QString::fromLocal8Bit(dlerror()));
    return function != nullptr;
}

} // namespace

const SphinxLibrary* SphinxLibrary::shared(QString* error)
{
    static SphinxLibrary library;
    static QString failure;
    static bool opened = false;
    static std::once_flag once;
    // Later calls skip the lambda and reuse `opened` and `failure`, so a failed load is never
    // retried.
    std::call_once(once, [] { opened = library.open(&failure); });
    if (!opened && error)
        *error = failure;
    return opened ? &library : nullptr;
}

bool SphinxLibrary::open(QString* error)
{
    void* sphinx = openLibrary(KITCHORA_POCKETSPHINX_SONAME, error);
    // The pulse library is opened only after PocketSphinx opens, so `error` names the first
    // library that failed; handles already opened stay open.
    void* pulse = sphinx ? openLibrary(KITCHORA_PULSE_SIMPLE_SONAME, error) : nullptr;
    if (!pulse)
        return false;
#define KITCHORA_RESOLVE(handle, name) resolve(handle, #name, name, error)
    // && stops at the first function that cannot be resolved, so `error` names that one, and the
    // pointers after it stay nullptr.
    return KITCHORA_RESOLVE(sphinx, cmd_ln_init) && KITCHORA_RESOLVE(sphinx, cmd_ln_free_r)
        && KITCHORA_RESOLVE(sphinx, ps_args) && KITCHORA_RESOLVE(sphinx, ps_init)
        && KITCHORA_RESOLVE(sphinx, ps_free) && KITCHORA_RESOLVE(sphinx, ps_lookup_word)
        && KITCHORA_RESOLVE(sphinx, ckd_free) && KITCHORA_RESOLVE(sphinx, ps_get_logmath)
        && KITCHORA_RESOLVE(sphinx, jsgf_parse_string) && KITCHORA_RESOLVE(sphinx, jsgf_get_public_rule)
        && KITCHORA_RESOLVE(sphinx, jsgf_build_fsg) && KITCHORA_RESOLVE(sphinx, jsgf_grammar_free)
        && KITCHORA_RESOLVE(sphinx, fsg_model_free) && KITCHORA_RESOLVE(sphinx, ps_set_fsg)
        && KITCHORA_RESOLVE(sphinx, ps_set_search) && KITCHORA_RESOLVE(sphinx, ps_start_utt)
        && KITCHORA_RESOLVE(sphinx, ps_process_raw) && KITCHORA_RESOLVE(sphinx, ps_end_utt)
        && KITCHORA_RESOLVE(sphinx, ps_get_hyp) && KITCHORA_RESOLVE(sphinx, ps_get_in_speech)
        && KITCHORA_RESOLVE(pulse, pa_simple_new) && KITCHORA_RESOLVE(pulse, pa_simple_read)
        && KITCHORA_RESOLVE(pulse, pa_simple_free) && KITCHORA_RESOLVE(pulse, pa_strerror);
#undef KITCHORA_RESOLVE
}
