#include "engine/core/FileHashUnit.h"

namespace kelvra {

FileHashUnit& FileHashUnit::shard() {
    static FileHashUnit* unit = new FileHashUnit();
    return *unit;
}

}  // namespace kelvra
