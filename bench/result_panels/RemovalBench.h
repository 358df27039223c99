#pragma once

#include <QString>

// A duplicate removal of `files` files (a tree made in `base`, groups of 2 to
// 4 in thousands of folders) from the program's window, Auto select then
// Remove to the Trash, and then `runs` of the engine's removal alone over
// the same tree made whole again.
void removalBenchmark(int files, int runs, const QString& base);
