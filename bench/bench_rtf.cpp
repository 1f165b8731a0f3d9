// Importing a ~200 KB document (formatted Cyrillic text, a table, a picture) into a
// QTextDocument: own RTF reader + adapter against QTextDocument::setHtml of the same
// content; and the reader alone in bytes per second.

#include "common/Rtf.h"
#include "common/RtfWriter.h"
#include "common/ui/RtfQt.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// One document held three ways: RTF text written from the model, equivalent HTML, and the PNG
// bytes that both embed.
struct Content {
    std::string rtf;
    QString html;
    QByteArray png;
};

QByteArray MakePng() {
    // A 160x120 light image crossed by red lines. i = 0, 6, ..., 114 draws 20 lines, each from (0,
    // i) to (159, 119 - i).
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 255));
    QPainter p(&image);
    p.setPen(Qt::red);
    for (int i = 0; i < 120; i += 6)
        p.drawLine(0, i, 159, 119 - i);
    p.end();
    QByteArray bytes;
    // The PNG is encoded into memory through a QBuffer over bytes, so no file is involved.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same document built twice: as the model (written out as RTF) and as HTML.
const Content& TheContent() {
    // Built once by a static initialiser and shared by every benchmark. Every run and cell is
    // appended to the model and to html in the same step, so both carry the same text and formats.
    static const Content content = [] {
        Content c;
        c.png = MakePng();
        RtfDocument doc;
        doc.defaultFont = "Times New Roman";
        QString html = "<html><body style=\"font-family:'Times New Roman'; font-size:12pt\">";
        const std::string words[] = {"Вопрос", "ответ", "правильный", "тестирование",
                                     "раздел", "баллов", "итоговая", "оценка"};
        // Formats cycle with the run number. For example, i = 21 gives Times New Roman at 22
        // half-points (11 pt), red since 21 % 4 == 1, bold since 21 % 3 == 0, and italic since 21
        // % 7 == 0; Arial appears only when i % 5 == 0.
        auto fmt = [](int i) {
            RtfCharFormat f;
            f.font = i % 5 == 0 ? "Arial" : "Times New Roman";
            f.halfPoints = 20 + (i % 4) * 2;
            f.bold = i % 3 == 0;
            f.italic = i % 7 == 0;
            if (i % 4 == 1)
                f.color = RtfColor{200, 0, 0};
            return f;
        };
        auto htmlRun = [](const RtfCharFormat& f, const std::string& text) {
            QString style = QStringLiteral("font-family:'%1'; font-size:%2pt;")
                                .arg(RtfQString(f.font))
                                .arg(f.halfPoints / 2);
            if (f.bold)
                style += " font-weight:700;";
            if (f.italic)
                style += " font-style:italic;";
            if (f.color)
                style += QStringLiteral(" color:#%1%2%3;")
                             .arg(f.color->r, 2, 16, QChar('0'))
                             .arg(f.color->g, 2, 16, QChar('0'))
                             .arg(f.color->b, 2, 16, QChar('0'));
            return "<span style=\"" + style + "\">" + RtfQString(text).toHtmlEscaped() + "</span>";
        };
        // k runs on across both calls of paragraphs, so the second batch continues the word and
        // format cycle instead of repeating the first.
        int k = 0;
        auto paragraphs = [&](int count) {
            for (int p = 0; p < count; ++p) {
                RtfParagraph para;
                para.format.align = p % 6 == 0 ? RtfAlign::Center : RtfAlign::Left;
                html += para.format.align == RtfAlign::Center ? "<p align=\"center\">" : "<p>";
                // Each paragraph has 8 runs of 4 words, starting at word (k + w) % 8 and each
                // followed by a space. Every sixth paragraph (p = 0, 6, ...) is centred, so one
                // call of 85 makes 680 runs.
                for (int r = 0; r < 8; ++r, ++k) {
                    std::string text;
                    for (int w = 0; w < 4; ++w)
                        text += words[(k + w) % 8] + " ";
                    RtfRun run{text, fmt(k), -1};
                    html += htmlRun(run.format, text);
                    para.runs.push_back(std::move(run));
                }
                html += "</p>";
                doc.blocks.emplace_back(std::move(para));
            }
        };
        paragraphs(85);
        // A table of 60 rows by 3 cells.
        RtfTable table;
        html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">";
        for (int r = 0; r < 60; ++r) {
            RtfRow row;
            html += "<tr>";
            for (int c = 0; c < 3; ++c) {
                // Cell numbers r * 3 + c run 0 to 179. Right boundaries are 2000, 4000 and 6000,
                // and the HTML cell uses the same fmt(r + c) as the model.
                const std::string text = words[(r + c) % 8] + " " + std::to_string(r * 3 + c);
                RtfCell cell;
                cell.rightBoundary = (c + 1) * 2000;
                cell.paragraphs.push_back(RtfParagraph{{}, {RtfRun{text, fmt(r + c), -1}}});
                row.cells.push_back(std::move(cell));
                html += "<td width=\"133\">" + htmlRun(fmt(r + c), text) + "</td>";
            }
            html += "</tr>";
            table.rows.push_back(std::move(row));
        }
        html += "</table>";
        doc.blocks.emplace_back(std::move(table));
        // The picture.
        RtfPicture pic;
        pic.kind = RtfPicture::Kind::Png;
        pic.data.assign(c.png.constData(), static_cast<size_t>(c.png.size()));
        pic.picw = 160;
        pic.pich = 120;
        doc.pictures.push_back(pic);
        RtfRun pr;
        // 0 is the position of the only picture, just pushed to doc.pictures.
        pr.picture = 0;
        doc.blocks.emplace_back(RtfParagraph{{}, {pr}});
        // "pic0" matches the URL under which BM_QtSetHtmlSameContent registers the decoded image,
        // and the size matches picw and pich.
        html += "<p><img src=\"pic0\" width=\"160\" height=\"120\"></p>";
        paragraphs(85);
        html += "</body></html>";
        c.rtf = WriteRtf(doc);
        c.html = html;
        return c;
    }();
    return content;
}

// Times the reader alone. Throughput counts the RTF size per iteration, and rtf_bytes reports that
// size.
void BM_RtfReaderOnly(benchmark::State& state) {
    const Content& c = TheContent();
    for (auto _ : state) {
        RtfDocument d = ReadRtf(c.rtf);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.rtf.size()));
    state.counters["rtf_bytes"] = static_cast<double>(c.rtf.size());
}
BENCHMARK(BM_RtfReaderOnly)->Unit(benchmark::kMillisecond);

void BM_RtfIntoQTextDocument(benchmark::State& state) {
    const Content& c = TheContent();
    for (auto _ : state) {
        QTextDocument doc;
        // Both steps are timed into a fresh document; characterCount keeps the result from being
        // discarded.
        RtfToTextDocument(ReadRtf(c.rtf), doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.rtf.size()));
}
BENCHMARK(BM_RtfIntoQTextDocument)->Unit(benchmark::kMillisecond);

void BM_QtSetHtmlSameContent(benchmark::State& state) {
    const Content& c = TheContent();
    for (auto _ : state) {
        QTextDocument doc;
        QImage image;
        // The PNG is decoded and registered each iteration before setHtml, so the img tag finds
        // its resource.
        image.loadFromData(c.png, "PNG");
        doc.addResource(QTextDocument::ImageResource, QUrl("pic0"), image);
        doc.setHtml(c.html);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    // No bytes-per-second is set here; html_bytes gives the UTF-8 size for comparison with
    // rtf_bytes.
    state.counters["html_bytes"] = static_cast<double>(c.html.toUtf8().size());
}
BENCHMARK(BM_QtSetHtmlSameContent)->Unit(benchmark::kMillisecond);

void BM_RtfWriter(benchmark::State& state) {
    // The model is parsed once outside the loop, so only writing is timed. Throughput uses the
    // source RTF size, not the size of out.
    const RtfDocument doc = ReadRtf(TheContent().rtf);
    for (auto _ : state) {
        std::string out = WriteRtf(doc);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(TheContent().rtf.size()));
}
BENCHMARK(BM_RtfWriter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs without a display unless QT_QPA_PLATFORM already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication must exist before any QTextDocument work. It also removes Qt's own options from
    // argc/argv before benchmark::Initialize parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
