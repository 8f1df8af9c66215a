#pragma once

#include <QString>
#include <pocketsphinx.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sphinxbase/jsgf.h>

// PocketSphinx and PulseAudio's simple API, opened on the first spoken command rather than linked:
// with the libraries they bring (BLAS, LAPACK, Fortran's runtime, sound-file codecs) they cost
// megabytes and start-up time in every session, and most sessions never listen. The members are the
// libraries' own functions, named as they are.
class SphinxLibrary
{
public:
    // The libraries, opened once and kept; nullptr when one is missing or lacks a function, with
    // `error` saying which. Any thread.
    static const SphinxLibrary* shared(QString* error = nullptr);

    decltype(&::cmd_ln_init) cmd_ln_init = nullptr;
    decltype(&::cmd_ln_free_r) cmd_ln_free_r = nullptr;
    decltype(&::ps_args) ps_args = nullptr;
    decltype(&::ps_init) ps_init = nullptr;
    decltype(&::ps_free) ps_free = nullptr;
    decltype(&::ps_lookup_word) ps_lookup_word = nullptr;
    decltype(&::ckd_free) ckd_free = nullptr;
    decltype(&::ps_get_logmath) ps_get_logmath = nullptr;
    decltype(&::jsgf_parse_string) jsgf_parse_string = nullptr;
    decltype(&::jsgf_get_public_rule) jsgf_get_public_rule = nullptr;
    decltype(&::jsgf_build_fsg) jsgf_build_fsg = nullptr;
    decltype(&::jsgf_grammar_free) jsgf_grammar_free = nullptr;
    decltype(&::fsg_model_free) fsg_model_free = nullptr;
    decltype(&::ps_set_fsg) ps_set_fsg = nullptr;
    decltype(&::ps_set_search) ps_set_search = nullptr;
    decltype(&::ps_start_utt) ps_start_utt = nullptr;
    decltype(&::ps_process_raw) ps_process_raw = nullptr;
    decltype(&::ps_end_utt) ps_end_utt = nullptr;
    decltype(&::ps_get_hyp) ps_get_hyp = nullptr;
    decltype(&::ps_get_in_speech) ps_get_in_speech = nullptr;
    decltype(&::pa_simple_new) pa_simple_new = nullptr;
    decltype(&::pa_simple_read) pa_simple_read = nullptr;
    decltype(&::pa_simple_free) pa_simple_free = nullptr;
    decltype(&::pa_strerror) pa_strerror = nullptr;

private:
    SphinxLibrary() = default;
    bool open(QString* error);
};
