#pragma once

#include <functional>
#include <optional>
#include <string>

#include "DecodeBudget.h"
#include "ImageHeader.h"

namespace simagex {

// The step before a picture of the scan is decoded: its header read, the
// size it decodes at chosen and its memory granted from the budget.
struct Admission {
    enum class Verdict {
        decode,     // granted: decode at `reduction`
        tooLarge,   // cannot fit in the budget even alone (or reduced): leave it out
        unknown,    // no header this library knows: not a picture it can read
        cancelled,  // the search stopped while it waited
    };
    Verdict verdict = Verdict::unknown;
    ImageHeader header;
    int reduction = 1;
    uint64_t pixelBytes = 0;  // what the decode and the hashing take (hashingBytes)
    std::optional<DecodeBudget::Grant> grant;  // those and `extraBytes`
};

// Waits for the budget when the picture fits but not beside those in hand.
// `extraBytes` are granted beside the decode's own (the file's bytes, read
// whole into memory).
Admission admitForHashing(const std::string& path, DecodeBudget& budget, const std::function<bool()>& cancelled,
                          uint64_t extraBytes = 0);

// The scan's budget, shared by every search (also the decoders a stopped
// search leaves to end by themselves).
DecodeBudget& scanDecodeBudget();

}  // namespace simagex
