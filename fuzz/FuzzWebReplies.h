#pragma once

#include <cstddef>
#include <cstdint>

// Reply bodies of the web recipe service, read as its client reads them: a property list (XML
// or binary), then by the first byte either a page of search results (cut to the budget) or a
// list of recipes (each made into a recipe of a library store, as search results are). Bodies
// over the reply budget are not fed: the transport aborts them. A page must keep at most the
// budget's results, the first of the reply in order; a recipe made from a reply must give its
// property list back. A crash, a sanitizer report or a broken invariant is a finding.
void fuzzWebReplies(const uint8_t* data, size_t size);
