#pragma once

#include "engine/similar/PictureIndex.h"

namespace kelvra {

// The picture index of this platform: a walk of the folder itself. Hidden items are skipped and no
// package is entered except Photos libraries, whose pictures the scans read as library pictures.
// Entries come in the walk's byte order of names.
class FolderPictureIndex : public PictureIndex {
public:
    std::string run(Query query, const std::string& folder, const StopTest& isStopped) override;
};

}  // namespace kelvra
