#pragma once
// Resources of program files at the Qt boundary: the update with its user
// message, and the running program's bitmaps.

#include <QPixmap>

#include <cstddef>
#include <string>

// Replaces (or adds) the RCDATA resource resourceName of fileName. Throws
// ResourceError (common/ResBundle.h) when the file cannot be opened as a
// program; when writing the new file fails it shows "Ошибка при создании
// исполняемого файла." and returns normally, the old file untouched.
void UpdateExeResourceShown(const std::string& fileName, const void* data, size_t size,
                            const std::string& resourceName);

// A bitmap resource of the running program (any image format Qt reads);
// a null pixmap when it is missing or unreadable.
QPixmap LoadBitmapResource(const std::string& name);
