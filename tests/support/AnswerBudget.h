#pragma once

#include <QtGlobal>

// How long a journey lets the window go without answering. The program's target is 2 s as users
// build it (the benchmarks measure that); under the sanitizers it runs several times slower, on
// two shared cores in CI.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kAnswerBudgetMs = 2000 * 4;
#else
constexpr qint64 kAnswerBudgetMs = 2000;
#endif
