#pragma once

#include <QCursor>
#include <optional>
#include <string>

namespace vellumar {

// Loads a pointer picture from a Windows pointer file (".cur", with its hot
// spot) or icon file (".ico", hot spot in the middle). std::nullopt when the
// file is missing or cannot be read as either; callers keep the arrow then.
std::optional<QCursor> LoadPointerFile(const std::string& path);

}  // namespace vellumar
