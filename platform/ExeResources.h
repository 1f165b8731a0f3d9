#pragma once
// Resources of program files at the Qt boundary: the update with its user
// message, and the running program's bitmaps.

#include "common/ResBundle.h"

#include <QPixmap>

#include <cstddef>
#include <string>

// Replaces (or adds) the RCDATA resource resourceName of fileName. Throws
// ResourceError (common/ResBundle.h) when the file cannot be opened as a
// program; when writing the new file fails it shows "Ошибка при создании
// исполняемого файла." and returns normally, the old file untouched.
void UpdateExeResourceShown(const std::string& fileName, const void* data, size_t size,
                            const std::string& resourceName);
// The same for several resources in one rewrite (UpdateExeResources), with
// the message shown once when it fails.
void UpdateExeResourcesShown(const std::string& fileName,
                             const std::vector<ResourceChange>& changes,
                             Durability durability = Durability::Lasting);
// outPath written from the program inPath with changes (CopyExeWithResources);
// false after the message when writing it fails.
bool CopyExeWithResourcesShown(const std::string& inPath, const std::string& outPath,
                               const std::vector<ResourceChange>& changes,
                               Durability durability = Durability::Lasting);

// A bitmap resource of the running program (any image format Qt reads);
// a null pixmap when it is missing or unreadable.
QPixmap LoadBitmapResource(const std::string& name);
