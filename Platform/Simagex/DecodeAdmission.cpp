#include "DecodeAdmission.h"

#include "ImageHash.h"

namespace simagex {

Admission admitForHashing(const std::string& path, DecodeBudget& budget, const std::function<bool()>& cancelled,
                          uint64_t extraBytes)
{
    Admission admission;
    const std::optional<ImageHeader> header = readImageHeader(path);
    if (!header) {
        return admission;
    }
    admission.header = *header;
    const std::optional<int> reduction = reductionWithin(
        *header, budget.capacity(), [&](int r) { return hashingBytes(*header, r) + extraBytes; },
        preferredReduction(*header));
    if (!reduction) {
        admission.verdict = Admission::Verdict::tooLarge;
        return admission;
    }
    admission.reduction = *reduction;
    admission.pixelBytes = hashingBytes(*header, *reduction);
    admission.grant = budget.acquire(admission.pixelBytes + extraBytes, cancelled);
    if (!admission.grant) {
        // Cancelled, or the budget shrank below it while it waited.
        admission.verdict = cancelled && cancelled() ? Admission::Verdict::cancelled : Admission::Verdict::tooLarge;
        return admission;
    }
    admission.verdict = Admission::Verdict::decode;
    return admission;
}

DecodeBudget& scanDecodeBudget()
{
    // Never destroyed: a decoder a stopped search left may still give its
    // grant back as the program ends.
    static DecodeBudget* budget = new DecodeBudget();
    return *budget;
}

}  // namespace simagex
