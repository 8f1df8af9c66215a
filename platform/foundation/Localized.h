#pragma once

#include <QString>

// The text in the user's language for an English one, from the program's translations (the English
// itself while none is installed). Any thread.
QString localized(const char* english);
