#pragma once

#include <cstdint>
#include <optional>

namespace kelvra {

enum class FilesKind : int { Folder = 0, File = 1, Package = 2, Privacy = 3, Maintenance = 4 };

enum class DeleteStatus : int { None = 0, Deleteing = 1, DeleteSuccess = 2, DeleteError = 3 };

// Declared with the records; nothing reads or writes them.
enum class LargeAndOldFilesKind : int { All = 0, ByType = 1, ByDate = 2, BySize = 3 };
enum class DuplicateKind : int { All = 0, ByDocument = 1, ByFile = 2, ByMedia = 3, ByPicture = 4, ByOther = 5 };

// Conversions from stored integers; nothing for a value outside the enumeration.
std::optional<FilesKind> filesKindFromRaw(std::int64_t raw);
std::optional<DeleteStatus> deleteStatusFromRaw(std::int64_t raw);
std::optional<LargeAndOldFilesKind> largeAndOldFilesKindFromRaw(std::int64_t raw);
std::optional<DuplicateKind> duplicateKindFromRaw(std::int64_t raw);

}  // namespace kelvra
