#include "platform/ExeResources.h"

#include "common/ResBundle.h"
#include "platform/Messages.h"

void UpdateExeResourceShown(const std::string& fileName, const void* data, size_t size,
                            const std::string& resourceName) {
    if (!UpdateExeResource(fileName, data, size, resourceName))
        ShowPlainMessage(QString::fromUtf8("Ошибка при создании исполняемого файла."));
}

QPixmap LoadBitmapResource(const std::string& name) {
    QPixmap pixmap;
    const auto bytes = ReadSelfResource(RT_BITMAP_TYPE, name);
    if (bytes)
        pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), uint(bytes->size()));
    return pixmap;
}
