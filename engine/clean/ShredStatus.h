#pragma once

namespace kelvra {

// The outcome of one path of a shred.
enum class ShredStatus : int {
    Success = 0,  // overwritten and removed
    ShredFail =
        1,  // the overwrite passes failed (the item stays), or a folder whose contents did not all succeed
    DeleteFail = 2,     // overwritten, but removing it failed (or the helper answered another failure)
    PrivilegeFail = 3,  // it needed the helper, which was not available or did not answer
    Prepare = 4,        // sent to the helper, whose answer did not cover it
};

// The two kinds of item a shred takes; no operation takes or returns it.
enum class ShredType : int { Folder = 1, File = 2 };

}  // namespace kelvra
