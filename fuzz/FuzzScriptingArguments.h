#pragma once

#include <cstddef>
#include <cstdint>

// The arguments a script sends, as the scripting object model takes them, on a small library
// store (a recipe with ingredients and directions, a collection, a kitchen). The input is text
// split at line breaks: an element key, a specifier, a recipe list key and object URIs. Every
// lookup runs; an object found by specifier must be found again by its URI, and one with a
// specifier must be found by it; a list write that is taken must leave the recipe's list as
// given, numbered from 1. A crash, a sanitizer report or a broken invariant is a finding.
void fuzzScriptingArguments(const uint8_t* data, size_t size);
