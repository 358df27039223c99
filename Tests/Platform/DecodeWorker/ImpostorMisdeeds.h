#pragma once

#include <cstdint>

// How the impostor worker answers a picture request, told by the request's
// box width.
enum class Misdeed : uint32_t {
    none = 50,               // a 2 x 2 picture, as asked
    garbage = 51,            // bytes that are no head of ours
    largerThanAsked = 52,    // an image wider than its box
    endlessRows = 53,        // an image whose rows stop coming (it ends)
    silent = 54,             // never answers
    dies = 55,               // ends without a word
    asksForEverything = 56,  // asks for more memory than any worker may have
    asksAgainAndAgain = 57,  // asks for memory without end
    outOfMemory = 58,        // says it ran out of memory, and ends
    wrongKind = 59,          // answers with another kind of answer
};
