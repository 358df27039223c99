#pragma once

#include <QString>

// A duplicate removal of `files` files (a tree made in `base`, groups of 2 to
// 4 in thousands of folders) from the program's window, Auto select then
// Remove to the Trash, and then `runs` of the engine's removal alone over
// the same tree made whole again.
// With `peers`, the engine's removal to the Trash and its permanent one are
// then timed beside trash-put and rm over the same tree, `runs` turns each
// side; with `writer` also while another program writes to the disk.
struct RemovalBenchOptions {
    bool peers = false;
    bool writer = false;
};
void removalBenchmark(int files, int runs, const QString& base, const RemovalBenchOptions& options = {});
