#pragma once

#include <QtGlobal>

// What the program takes from outside at most, in one place: a reader that meets more stops,
// says which input and which limit, and stores nothing of it.
namespace InputBudget
{

// Bytes of one reply of a web service, counted as they arrive: past this the reply is aborted.
inline constexpr qint64 kWebReply = qint64(8) * 1024 * 1024;
// Recipe identifiers asked for in one GET; more go in further requests.
inline constexpr qint64 kWebResultIdentifiersPerRequest = 100;
// Results kept of one page of web search results; the rest of the page is dropped.
inline constexpr qint64 kWebSearchResults = 500;

} // namespace InputBudget
