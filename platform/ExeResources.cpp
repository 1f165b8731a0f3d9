#include "platform/ExeResources.h"

#include "platform/Messages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <string_view>

bool CopyExeWithResourcesShown(const std::string& inPath, const std::string& outPath,
                               const std::vector<ResourceChange>& changes,
                               Durability durability) {
    if (CopyExeWithResources(inPath, outPath, changes, durability))
        return true;
    ShowPlainMessage(QString::fromUtf8("Ошибка при создании исполняемого файла."));
    return false;
}

void UpdateExeResourcesShown(const std::string& fileName,
                             const std::vector<ResourceChange>& changes, Durability durability) {
    CopyExeWithResourcesShown(fileName, fileName, changes, durability);
}

void UpdateExeResourceShown(const std::string& fileName, const void* data, size_t size,
                            const std::string& resourceName) {
    std::string_view bytes;
    if (size > 0)
        bytes = std::string_view(static_cast<const char*>(data), size);
    UpdateExeResourcesShown(fileName, {{RT_RCDATA_TYPE, resourceName, bytes}});
}

namespace {

// The formats the toolkit reads by itself, known by their first bytes. Told
// the format, the reader uses its own; left to guess, it loads every image
// plugin to ask each whether it knows the bytes, at every program's start.
const char* BuiltInImageFormat(std::string_view b) {
    if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "PNG";
    if (b.substr(0, 2) == "BM")
        return "BMP";
    if (b.substr(0, 9) == "/* XPM */")
        return "XPM";
    return nullptr;
}

}  // namespace

QPixmap LoadBitmapResource(const std::string& name) {
    QPixmap pixmap;
    const auto bytes = ReadSelfResource(RT_BITMAP_TYPE, name);
    if (!bytes)
        return pixmap;
    if (const char* format = BuiltInImageFormat(*bytes)) {
        // Even told the format, a reader that may guess asks the plugins first.
        QByteArray data = QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), uint(bytes->size()));
    return pixmap;
}
