/*
 * Builds a job-list item from its parts; being selected and waiting come from the member defaults.
 */
#include "Model/ShrederInfoModel.h"

#include <utility>

ShrederInfoModel::ShrederInfoModel(int id, std::string name, platform::foundation::URL path, std::int64_t size,
                                   std::optional<kit::Image> icon)
    : id(id), name(std::move(name)), path(std::move(path)), size(size), icon(std::move(icon)) {}
