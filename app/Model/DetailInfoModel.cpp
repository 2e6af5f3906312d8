/*
 * Ticks or unticks a file and its direct children, leaving alone any with a negative state or size
 * 0.
 */
#include "Model/DetailInfoModel.h"

void DetailInfoModel::changeCheckState(bool state) {
    const std::int64_t s = state ? 1 : 0;
    if (detailInfo->state < 0 || detailInfo->size == 0) {
        return;
    }
    detailInfo->state = s;
    for (const auto& child : detailInfo->childrens) {
        if (child->state >= 0 && child->size != 0) {
            child->state = s;
        }
    }
}
