#pragma once

#include <QString>

namespace kit {

QString kitVersion();

}  // namespace kit
